// Plain-text clean-up of text taken from web pages. All replacements compare
// character codes exactly; none uses the pattern object.
#pragma once

#include <QString>

// Every tab, CR and LF becomes one blank (so CR LF gives two blanks). `text`
// receives the result, which is also returned.
QString RemoveLineBreaks(QString &text);

// Every run of blanks becomes one blank; tabs and other white space stay.
// `text` receives the result, which is also returned.
QString RemoveDoubleSpaces(QString &text);

// Every line ends in CR LF: CR LF stays, a lone LF becomes CR LF, a lone CR
// stays as it is.
QString FixLineBreaks(const QString &text);

// Sentence-style capitals, word by word (words split at each blank): the first
// word and every word after one that ends in ".", "!" or "?" get a capital
// first letter and the rest in lower case, other words are all lower case.
// Each word is followed by one blank, so a non-empty result ends in a blank.
QString ProperCase(const QString &text);
