#include "Editors.h"

#include "review/TextRules.h"

#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace platform {

namespace {
// What the box held right after it was filled: text equal to it means "not edited", however
// the box was changed and changed back.
const char* const kFilled = "vantorelFilledText";
} // namespace

namespace {
QString tooLongTip(const QString& stored) {
    return QObject::tr("This value is %1 characters long. It is shown in part and kept as stored.")
        .arg(QLocale().toString(qint64(stored.size())));
}
} // namespace

void fillEditor(QPlainTextEdit* editor, const QString& stored) {
    const bool tooLong = stored.size() > kEditableLimit;
    editor->setReadOnly(tooLong);
    editor->setToolTip(tooLong ? tooLongTip(stored) : QString());
    editor->setPlainText(tooLong ? shownText(stored) : stored);
    markStored(editor);
}

QString editorValue(const QPlainTextEdit* editor, const QString& stored) {
    // toPlainText() would turn non-breaking spaces into plain ones; the raw text keeps them.
    QString text = editor->document()->toRawText();
    if (text == editor->property(kFilled).toString())
        return stored;
    const QString lineEnd =
        stored.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    text.replace(QChar::ParagraphSeparator, lineEnd);
    text.replace(QChar::LineSeparator, lineEnd);
    return text;
}

void fillLine(QLineEdit* line, const QString& stored, int typingLimit) {
    const bool tooLong = stored.size() > kEditableLimit;
    line->setReadOnly(tooLong);
    line->setToolTip(tooLong ? tooLongTip(stored) : QString());
    line->setMaxLength(tooLong ? typingLimit : qMax(typingLimit, int(stored.size())));
    line->setText(tooLong ? shownText(stored) : stored);
    markStored(line);
}

QString lineValue(const QLineEdit* line, const QString& stored) {
    return line->text() == line->property(kFilled).toString() ? stored : line->text();
}

void markStored(QPlainTextEdit* editor) {
    editor->setProperty(kFilled, editor->document()->toRawText());
}
void markStored(QLineEdit* line) {
    line->setProperty(kFilled, line->text());
}

} // namespace platform
