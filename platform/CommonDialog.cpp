#include "CommonDialog.h"

#include "Form.h"

#include <QDir>
#include <QFileDialog>

namespace {
CommonDialog::Answerer &answerer()
{
    static CommonDialog::Answerer current;
    return current;
}

// The windows give filters as "Text (*.txt)|*.txt|All (*.*)|*.*": pairs of a
// description and a pattern list. Qt wants "Text (*.txt);;All (*.*)".
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        QStringList patternList = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file, with or without a dot in its name.
        for (QString &pattern : patternList)
            if (pattern.trimmed() == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        const QString patterns = patternList.join(QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the description.
        description = description.section(QLatin1Char('('), 0, 0).trimmed();
        description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << description;
    }
    return out.join(QStringLiteral(";;"));
}
} // namespace

CommonDialog::CommonDialog(QWidget *owner) : m_owner(owner) {}

void CommonDialog::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

void CommonDialog::ShowOpen()
{
    show(Open);
}

void CommonDialog::ShowSave()
{
    show(Save);
}

void CommonDialog::show(Kind kind)
{
    // The dialog runs events while it is open, and the user may close the
    // owner's window meanwhile: it stays until the handler that asked has
    // returned, as during any other handler that lets events run.
    Form *form = nullptr;
    for (QWidget *widget = m_owner; widget && !form; widget = widget->parentWidget())
        form = qobject_cast<Form *>(widget);
    const Form::Busy busy(form);

    Request request{kind, Filter, DialogTitle, InitDir, FileName};
    if (answerer()) {
        FileName = answerer()(request);
        return;
    }
    QString start = InitDir;
    if (!FileName.isEmpty()) {
        // A full path from an earlier choice stands on its own.
        start = InitDir.isEmpty() || QDir::isAbsolutePath(FileName) ? FileName
                                                                    : InitDir + QLatin1Char('/') + FileName;
    }
    const QFileDialog::Options options = QFileDialog::DontConfirmOverwrite;
    FileName = kind == Open ? QFileDialog::getOpenFileName(m_owner, DialogTitle, start, qtFilter(Filter), nullptr, options)
                            : QFileDialog::getSaveFileName(m_owner, DialogTitle, start, qtFilter(Filter), nullptr, options);
}
