// The file-ending list of the settings page: links that end with one of these
// endings are set aside as binary and other files instead of being crawled.
// The list lives in "s-files.qv" in the program folder; nothing saves it but
// "Save list".
#include "Spider.h"

#include "platform/Environment.h"
#include "shared/ListFiles.h"

namespace {
QString fileEndingsFile()
{
    return Environment::programFile(QStringLiteral("s-files.qv"));
}
} // namespace

// "Load list": the list is emptied and read again from its file.
void Spider::Command10_Click()
{
    const Busy busy(this); // events run between the items
    List1->Clear();
    ListLoadWithEvents(fileEndingsFile(), *List1);
}

// "add new >>": the ending goes at the end, unless it is listed already.
void Spider::Command7_Click()
{
    if (Text2->Text().isEmpty())
        return;
    List1->AddItem(Text2->Text());
    Text2->SetText(QString());
    ListRemoveDuplicates(*List1);
}

// "<< remove": the selected ending goes.
void Spider::Command9_Click()
{
    ListRemoveSelected(*List1);
}

// "Save list": the file is replaced by the list.
void Spider::Command8_Click()
{
    ListSave(fileEndingsFile(), *List1);
}
