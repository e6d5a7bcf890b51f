#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace platform {

// Editors that hand back a stored value byte for byte unless the user changed it. Qt's boxes
// normalise what they hold (CR LF becomes LF, a non-breaking space a plain one, a one-line box cuts
// at its length limit), and a record the user only looked at must not change on save.

// Beyond this length (a one-line box's usual limit) a box shows the value elided and read-only:
// laying out one paragraph costs time that grows with the square of its length (a 1 MB word took
// minutes). No person types such a value; a file can hold one, and it is kept whole all the same.
constexpr int kEditableLimit = 32767;

void fillEditor(QPlainTextEdit* editor, const QString& stored);
// After an edit the text keeps the line ends the stored value used, and its non-breaking spaces.
QString editorValue(const QPlainTextEdit* editor, const QString& stored);

// typingLimit bounds what the user types; a longer stored value is still held whole.
void fillLine(QLineEdit* line, const QString& stored, int typingLimit);
QString lineValue(const QLineEdit* line, const QString& stored);

// After a save, what the box holds now is what is stored.
void markStored(QPlainTextEdit* editor);
void markStored(QLineEdit* line);

} // namespace platform
