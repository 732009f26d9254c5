// List boxes of texts and the list files that keep them. Every procedure takes
// time linear in the list's length: beyond a few rows, removals and sorted
// additions rebuild the list in one pass instead of moving rows one at a time.
//
// A list file holds one item a line, each followed by CR LF (UTF-8, see
// platform/TextFile.h). Items are read back by the sequential-input rules:
// blanks before an item are skipped; an item that begins with a double quote
// runs to the next double quote, even past a line end (to the end of the file
// when there is none), loses both quotes and may hold commas; what follows the
// closing quote up to the next comma or line end is dropped; any
// other item runs up to the next comma or line end, without its trailing
// blanks; an empty line is an empty item. A line ends at CR LF, a lone CR or a
// lone LF.
//
// Saving puts an item that holds a comma or begins or ends with a blank, and
// holds no double quote, inside double quotes, so that it loads back whole
// (written bare, such an item would come back split or cut).
#pragma once

#include <QString>
#include <QStringList>

class CommonDialog;
class ListBox;

// Sets a window's file dialog up for a list button's "Save list" or "Load
// list": `title`, the program folder, text files first, the read-only box
// hidden. The file name stays as the dialog last left it.
void SetUpListDialog(CommonDialog &cd, const QString &title);

// The items of a list file's text, by the rules above.
QStringList ReadListItems(const QString &text);

// Removes every item equal (case included) to an earlier one; the first of
// each text stays, the order stays.
void ListRemoveDuplicates(ListBox &lst);

// Removes every selected item.
void ListRemoveSelected(ListBox &lst);

// Replaces `fileName` by the items of `lst`, first to last. A file that cannot
// be written is left as it was; nothing is reported.
void ListSave(const QString &fileName, const ListBox &lst);

// As ListSave, but does nothing when `fileName` is empty.
void ListSaveGuarded(const QString &fileName, const ListBox &lst);

// Adds the items of `fileName`, in file order, to `lst` (at its end, or at
// their sorted places in a sorted list), without emptying it first. A file
// that cannot be read adds nothing.
void ListLoad(const QString &fileName, ListBox &lst);

// As ListLoad, and lets pending events run while it adds the items (between
// batches of them, since the event pump runs at most once a millisecond). Handlers
// that run meanwhile may change `lst`; should they destroy it, the load stops.
void ListLoadWithEvents(const QString &fileName, ListBox &lst);
