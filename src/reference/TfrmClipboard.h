#pragma once

#include "app/Program.h"
#include "platform/Dialog.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TSQLiteDatabase;
class TfrmClipboardUpdate;

// Where the manager stands: the stored place, or the first time (and when the stored size is below
// 74) at the right edge of the screen's available area, 290 wide and 48 short of the screen's
// height (no taller than the area), so that it covers neither the site list nor the ribbon's left
// end.
QRect clipboardManagerGeometry(const int stored[4], const QRect& screen, const QRect& available);
// The widths and left edges of "Add", "Edit" and "Delete" in a bottom strip of the given width.
struct ClipboardButtons {
    int addLeft, addWidth, editLeft, editWidth, deleteLeft, deleteWidth;
};
ClipboardButtons clipboardButtons(int stripWidth);

// "Clipboard Manager": the campaign's text snippets; selecting one puts it on the clipboard.
class TfrmClipboard : public QWidget {
    Q_OBJECT
public:
    explicit TfrmClipboard(Program& program, QWidget* parent = nullptr);
    void setEditor(TfrmClipboardUpdate* editor) { m_editor = editor; }

    // activate: take the keyboard (the ribbon command); a launch leaves it with the main window.
    void showManager(bool activate);
    // True when the default placement was used.
    bool FormShow();
    void FormClose();
    void FormActivate();
    void reloadList();
    void lstClipboardClick();
    void cxAddClick();
    void cxEditClick();
    void cxDeleteClick();
    void panBottomResize();
    int selectedIndex() const;
    void selectIndex(int index); // selects and copies, as a click does

    QStringList lstClipboardIDs;
    QString memCopy;
    QListWidget* lstClipboard;
    QLabel* labPreview;
    QLabel* labHint; // shown while there is no entry
    QWidget* panBottom;
    QPushButton *cxAdd, *cxEdit, *cxDelete;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TfrmClipboardUpdate;
    TSQLiteDatabase* db() const;
    Program& m_program;
    TfrmClipboardUpdate* m_editor = nullptr;
    bool m_placed = false;
    QRect m_defaultPlace;
    QPointer<QWidget> m_giveBackTo, m_giveBackFocus;
    QElapsedTimer m_giveBackClock;
};

// "Update Clipboard Entry": adds or edits one snippet.
class TfrmClipboardUpdate : public platform::Dialog {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };
    TfrmClipboardUpdate(Program& program, TfrmClipboard& manager, QWidget* parent = nullptr);
    void cxSaveClick();
    void cxCancelClick();

    Mode mode = Mode::Add;
    // Fills the editor; a value the user does not change is saved back exactly as it was stored.
    void fill(Mode mode, const QString& title, const QString& text);
    QString title() const;
    QString text() const;
    QLineEdit* txtTitle;
    QPlainTextEdit* memText;
    QPushButton *cxCancel, *cxSave;

protected:
    void showEvent(QShowEvent* e) override;
    void rejectRequested() override { cxCancelClick(); }

private:
    bool saveEdit();
    QString m_storedTitle, m_storedText;
    Program& m_program;
    TfrmClipboard& m_manager;
};
