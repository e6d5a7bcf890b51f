/*
 * Runs the Clipboard Manager, an always-on-top tool window that lists titled texts from the open
 * campaign's clipboard table. Selecting a title puts its text on the system clipboard and in the
 * preview, and lstClipboard and lstClipboardIDs hold names and IDs at matching indexes. The client
 * geometry comes from the Program's four stored integers on first show and is written back on
 * close. Add and Edit fill TfrmClipboardUpdate, which writes to the database and updates the
 * manager's list, memCopy and preview through its members.
 */
#include "TfrmClipboard.h"
#include "WindowPlacement.h"

#include "db/SQLiteTable.h"
#include "platform/Editors.h"
#include "platform/Platform.h"
#include "platform/Skin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kWriteError = QStringLiteral("Error Writing to Database - please contact tech support.\r\n");
const QString kReadError = QStringLiteral("Error Reading from Database - please contact tech support.\r\n");


// Both windows are tool windows kept above the others, with a title and a close button.
constexpr Qt::WindowFlags kToolFlags = Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                       Qt::WindowCloseButtonHint;

} // namespace

// All four values at -1, or a width or height under 74 (the manager's minimum size), give the
// default: the right edge of the available area, at its top. For a 1920x1080 screen with available
// area 0,0,1920,1040, the width is min(290, 1920) = 290 and the height is min(1032, 1040) = 1032,
// giving QRect(1630, 0, 290, 1032).
QRect clipboardManagerGeometry(const int g[4], const QRect& screen, const QRect& available) {
    if ((g[0] == -1 && g[1] == -1 && g[2] == -1 && g[3] == -1) || g[2] < 74 || g[3] < 74) {
        const int width = qMin(290, available.width());
        const int height = qMin(screen.height() - 48, available.height());
        return QRect(available.x() + available.width() - width, available.y(), width, height);
    }
    return QRect(g[0], g[1], g[2], g[3]);
}

// Three buttons with 4-pixel gaps at both ends and between them, 16 pixels in all; Edit takes what
// the integer division leaves. For w = 300, Add and Delete are 94 wide and Edit 96, with left
// edges 4, 102 and 202, so Delete ends at 296.
ClipboardButtons clipboardButtons(int w) {
    ClipboardButtons b;
    b.addWidth = (w - 16) / 3;
    b.deleteWidth = (w - 16) / 3;
    b.editWidth = w - 16 - b.addWidth - b.deleteWidth;
    b.addLeft = 4;
    b.editLeft = b.addLeft + b.addWidth + 4;
    b.deleteLeft = b.editLeft + b.editWidth + 4;
    return b;
}

// With no campaign open this throws, and the callers catch it and show a warning.
TSQLiteDatabase* TfrmClipboard::db() const {
    TSQLiteDatabase* d = m_program.campaignDb();
    if (!d)
        throw ESQLiteException(QStringLiteral("No campaign is open"));
    return d;
}

TfrmClipboard::TfrmClipboard(Program& program, QWidget* parent)
    : QWidget(parent, kToolFlags), m_program(program) {
    setObjectName(QStringLiteral("frmClipboard"));
    setWindowTitle(QStringLiteral("Clipboard Manager"));
    setMinimumSize(74, 74);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    labPreview = new QLabel(this);
    labPreview->setObjectName(QStringLiteral("labPreview"));
    labPreview->setWordWrap(true);
    labPreview->setAlignment(Qt::AlignCenter);
    labPreview->setMinimumHeight(60);
    labPreview->setStyleSheet(QStringLiteral("QLabel{background:#2a2a2d;border:1px solid #55555a;padding:4px;}"));
    v->addWidget(labPreview);
    // An empty manager says what it is for, in place of a blank box.
    labHint = new QLabel(tr("Texts you paste into sites' forms: click Add to keep one, then click its title to "
                            "copy it."),
                         this);
    labHint->setObjectName(QStringLiteral("labHint"));
    labHint->setWordWrap(true);
    labHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    labHint->setContentsMargins(6, 6, 6, 6);
    v->addWidget(labHint);
    labHint->hide();
    lstClipboard = new QListWidget(this);
    lstClipboard->setObjectName(QStringLiteral("lstClipboard"));
    v->addWidget(lstClipboard, 1);
    panBottom = new QWidget(this);
    panBottom->setFixedHeight(34);
    cxAdd = new QPushButton(tr("Add"), panBottom);
    cxEdit = new QPushButton(tr("Edit"), panBottom);
    cxDelete = new QPushButton(tr("Delete"), panBottom);
    // panBottom has no layout; the filter repositions the three buttons by hand on every resize of
    // the panel.
    panBottom->installEventFilter(this);
    v->addWidget(panBottom);
    connect(lstClipboard, &QListWidget::itemSelectionChanged, this,
            [this] { platform::guarded([this] { lstClipboardClick(); }); });
    connect(cxAdd, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxAddClick(); }); });
    connect(cxEdit, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxEditClick(); }); });
    connect(cxDelete, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxDeleteClick(); }); });
    cxEdit->setEnabled(false);
    cxDelete->setEnabled(false);
}

bool TfrmClipboard::eventFilter(QObject* watched, QEvent* e) {
    if (watched == panBottom && e->type() == QEvent::Resize)
        panBottomResize();
    return QWidget::eventFilter(watched, e);
}

void TfrmClipboard::panBottomResize() {
    const ClipboardButtons b = clipboardButtons(panBottom->width());
    cxAdd->setGeometry(b.addLeft, 3, b.addWidth, 28);
    cxEdit->setGeometry(b.editLeft, 3, b.editWidth, 28);
    cxDelete->setGeometry(b.deleteLeft, 3, b.deleteWidth, 28);
}

void TfrmClipboard::showManager(bool activate) {
    // Default placement is needed only when the window was hidden and FormShow found no usable
    // stored placement. The active window and focus widget are taken before show(), which may
    // change them.
    const bool placeFrame = !isVisible() && FormShow();
    QWidget* const active = QApplication::activeWindow();
    QWidget* const focus = QApplication::focusWidget();
    // Without activation, the window appears without taking the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
    raise();
    if (activate) {
        activateWindow();
    } else if (active && active != this) {
        // Some desktops activate every window they show, once the show has reached them; the
        // keyboard goes back to where it was if that happens right away.
        m_giveBackTo = active;
        m_giveBackFocus = focus;
        m_giveBackClock.start();
    }
    if (placeFrame) {
        // Under a window manager the title bar and borders lie outside the client area: the frame,
        // borders included, is what stands at the default place with the default size.
        const QRect frame = frameGeometry();
        const QRect client = geometry();
        if (frame != client) {
            // The client is shrunk by the frame's extra width and height, so that the frame takes
            // the default size. With a default of 290x1032 and a frame 2 wider and 30 taller, the
            // client becomes 288x1002 and the frame 290x1032, which is then moved to the default
            // corner.
            resize(client.width() - (frame.width() - client.width()),
                   client.height() - (frame.height() - client.height()));
            move(m_defaultPlace.topLeft());
        }
    }
    // Activation may not arrive on every desktop; the list must be current all the same.
    FormActivate();
}

bool TfrmClipboard::FormShow() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1280x1024 screen is assumed, all of it available.
    const QRect screen = s ? s->geometry() : QRect(0, 0, 1280, 1024);
    const QRect available = s ? s->availableGeometry() : screen;
    const int* stored = m_program.clipboardPlacement();
    static const int kUnplaced[4] = {-1, -1, -1, -1};
    const bool usable = usableStoredPlacement(stored, availableScreenGeometries()).has_value();
    // kUnplaced makes clipboardManagerGeometry return the default. A stored placement is restored
    // only when usableStoredPlacement accepts it and the size check keeps it. It then sets the
    // client area, which is what FormClose saves, and no frame correction follows.
    const QRect g = clipboardManagerGeometry(usable ? stored : kUnplaced, screen, available);
    if (usable && g == QRect(stored[0], stored[1], stored[2], stored[3])) {
        setGeometry(g);
        return false;
    }
    // move() places the frame, setGeometry() the client area.
    m_defaultPlace = g;
    // The default size goes to the client area for now; showManager corrects it once the frame is
    // known.
    resize(g.size());
    move(g.topLeft());
    return true;
}

void TfrmClipboard::FormClose() {
    const QRect g = geometry();
    // The client area is written straight into the Program's array, in the order left, top, width,
    // height that FormShow reads back.
    int* stored = m_program.clipboardPlacement();
    stored[0] = g.left();
    stored[1] = g.top();
    stored[2] = g.width();
    stored[3] = g.height();
}

void TfrmClipboard::closeEvent(QCloseEvent* e) {
    FormClose();
    QWidget::closeEvent(e);
}

bool TfrmClipboard::event(QEvent* e) {
    // m_giveBackTo is cleared at the first activation, so the keyboard is handed back at most once
    // per showManager, and only when that activation comes within 1000 ms. focus is checked
    // because the QPointer is null if its widget is gone.
    if (e->type() == QEvent::WindowActivate && m_giveBackTo) {
        QPointer<QWidget> to = m_giveBackTo, focus = m_giveBackFocus;
        m_giveBackTo.clear();
        if (m_giveBackClock.elapsed() < 1000) {
            to->activateWindow();
            if (focus)
                focus->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    // Every activation then rereads the list, whether or not the keyboard was handed back.
    if (e->type() == QEvent::WindowActivate)
        platform::guarded([this] { FormActivate(); });
    return QWidget::event(e);
}

void TfrmClipboard::FormActivate() {
    try {
        // The table and its title index are created on first use in a campaign. If that fails, the
        // list is not reread.
        if (!db()->HasTable(QStringLiteral("clipboard"))) {
            db()->RunStatement(QStringLiteral(
                "CREATE TABLE clipboard ([ID] INTEGER PRIMARY KEY,[Title] VARCHAR (255),[Data] TEXT COLLATE NOCASE)"));
            db()->RunStatement(QStringLiteral("CREATE INDEX clipboardTitle ON [clipboard]([Title]);"));
        }
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kWriteError + e.message());
        return;
    }
    reloadList();
}

void TfrmClipboard::reloadList() {
    {
        // Signals are blocked while clearing, because lstClipboardClick on an empty selection
        // would set the system clipboard to empty text.
        const QSignalBlocker block(lstClipboard);
        lstClipboard->clear();
    }
    lstClipboardIDs.clear();
    cxEdit->setEnabled(false);
    cxDelete->setEnabled(false);
    try {
        auto t = db()->RunQuery(QStringLiteral("SELECT [ID],[Title] FROM clipboard ORDER BY [Title] COLLATE NOCASE;"));
        const QSignalBlocker block(lstClipboard);
        for (int r = 0; r < t->RowCount(); ++r, t->NextRow()) {
            qint64 id = 0;
            if (!usableId(t->FieldText(QStringLiteral("ID")), &id))
                continue; // an entry that cannot be addressed cannot be copied, edited or deleted
            lstClipboard->addItem(t->FieldText(QStringLiteral("Title")));
            lstClipboardIDs << QString::number(id);
        }
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
    }
    // The hint shows whenever the list ends up empty, including after a failed read.
    labHint->setVisible(lstClipboard->count() == 0);
}

int TfrmClipboard::selectedIndex() const {
    const int row = lstClipboard->currentRow();
    // Returns -1 when nothing is selected, or when the selected row has no ID beside it.
    if (row < 0 || lstClipboard->selectedItems().isEmpty() || row >= lstClipboardIDs.size())
        return -1;
    return row;
}

void TfrmClipboard::selectIndex(int index) {
    if (index < 0)
        lstClipboard->clearSelection();
    else
        lstClipboard->setCurrentRow(index);
}

void TfrmClipboard::lstClipboardClick() {
    auto& ui = platform::Ui::instance();
    const int row = selectedIndex();
    if (row < 0) {
        // Losing the selection also empties the system clipboard and the preview.
        ui.setClipboardText(QString());
        labPreview->clear();
        cxEdit->setEnabled(false);
        cxDelete->setEnabled(false);
        return;
    }
    try {
        auto t = db()->RunQuery(QStringLiteral("SELECT [Data] FROM clipboard WHERE ID = ?"), {idParam(lstClipboardIDs[row])});
        if (t->RowCount() > 0)
            memCopy = t->FieldText(QStringLiteral("Data"));
    } catch (const ESQLiteException& e) {
        ui.warning(kReadError + e.message());
    }
    ui.setClipboardText(memCopy);
    labPreview->setText(memCopy);
    cxEdit->setEnabled(true);
    cxDelete->setEnabled(true);
}

void TfrmClipboard::cxAddClick() {
    auto* editor = m_editor;
    // The editor opens blank for a new entry, and FormActivate rereads the list afterwards.
    editor->fill(TfrmClipboardUpdate::Mode::Add, QString(), QString());
    platform::Ui::instance().showModal(editor);
    FormActivate();
}

void TfrmClipboard::cxEditClick() {
    const int row = selectedIndex();
    if (row < 0)
        return;
    auto* editor = m_editor;
    editor->fill(TfrmClipboardUpdate::Mode::Edit, lstClipboard->item(row)->text(), memCopy);
    platform::Ui::instance().showModal(editor);
    FormActivate();
}

void TfrmClipboard::cxDeleteClick() {
    const int row = selectedIndex();
    if (row < 0)
        return;
    auto& ui = platform::Ui::instance();
    if (!ui.ask(QStringLiteral("Are you sure that you wish to delete [") + lstClipboard->item(row)->text() +
                QStringLiteral("]?")))
        return;
    try {
        db()->RunStatement(QStringLiteral("DELETE FROM clipboard WHERE ID = ?"), {idParam(lstClipboardIDs[row])});
    } catch (const ESQLiteException& e) {
        ui.warning(kWriteError + e.message());
        return;
    }
    // reloadList drops the selection with signals blocked, so the preview and memCopy are cleared
    // here by hand.
    reloadList();
    memCopy.clear();
    labPreview->clear();
    cxEdit->setEnabled(false);
    cxDelete->setEnabled(false);
    m_program.SetDirty();
}

TfrmClipboardUpdate::TfrmClipboardUpdate(Program& program, TfrmClipboard& manager, QWidget* parent)
    : platform::Dialog(parent, kToolFlags), m_program(program), m_manager(manager) {
    setObjectName(QStringLiteral("frmClipboardUpdate"));
    setWindowTitle(QStringLiteral("Update Clipboard Entry"));
    setModal(true);
    setFixedSize(460, 340);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new platform::GradientHeading(tr("Title"), this));
    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setMaxLength(75);
    v->addWidget(txtTitle);
    v->addWidget(new platform::GradientHeading(tr("Text"), this));
    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(memText, 1);
    auto* b = new QHBoxLayout;
    cxCancel = new QPushButton(tr("       Cancel"), this);
    cxSave = new QPushButton(tr("Save       "), this);
    b->addStretch(1);
    b->addWidget(cxCancel);
    b->addWidget(cxSave);
    v->addLayout(b);
    connect(cxSave, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxSaveClick(); }); });
    connect(cxCancel, &QPushButton::clicked, this, &TfrmClipboardUpdate::cxCancelClick);
    setEnterButton(cxSave);
}

void TfrmClipboardUpdate::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Each showing centres the dialog on the primary screen's available area and puts the cursor
    // in the title.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    txtTitle->setFocus();
}

void TfrmClipboardUpdate::cxCancelClick() { close(); }

// The given title and text are also kept, and title() and text() pass them to lineValue and
// editorValue along with the editors. cxAddClick and cxEditClick call this before each showing.
void TfrmClipboardUpdate::fill(Mode m, const QString& title, const QString& text) {
    mode = m;
    m_storedTitle = title;
    m_storedText = text;
    platform::fillLine(txtTitle, title, 75);
    platform::fillEditor(memText, text);
}

QString TfrmClipboardUpdate::title() const { return platform::lineValue(txtTitle, m_storedTitle); }
QString TfrmClipboardUpdate::text() const { return platform::editorValue(memText, m_storedText); }

bool TfrmClipboardUpdate::saveEdit() {
    TfrmClipboard* manager = &m_manager;
    // The row to update is the manager's current selection; with none, nothing is written and
    // false is returned. After the UPDATE, the list item, memCopy and preview take the new title
    // and text in place.
    const int row = manager->selectedIndex();
    if (row < 0)
        return false;
    try {
        m_manager.db()->RunStatement(QStringLiteral("UPDATE clipboard SET Title = ?, Data=? WHERE ID = ?"),
                           {title(), text(), idParam(manager->lstClipboardIDs[row])});
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kWriteError + e.message());
        return false;
    }
    manager->lstClipboard->item(row)->setText(title());
    manager->memCopy = text();
    manager->labPreview->setText(manager->memCopy);
    m_program.SetDirty();
    close();
    return true;
}

void TfrmClipboardUpdate::cxSaveClick() {
    auto& ui = platform::Ui::instance();
    if (title().isEmpty()) {
        ui.warning(QStringLiteral("Please enter a title"));
        txtTitle->setFocus();
        return;
    }
    TfrmClipboard* manager = &m_manager;
    if (mode == Mode::Edit) {
        saveEdit();
        return;
    }
    int existing = -1;
    // The title is compared with every listed title regardless of case, so adding "bio" finds an
    // existing "Bio". A new title is inserted and the whole list reread, since its ID is not known
    // here.
    for (int i = 0; i < manager->lstClipboard->count(); ++i) {
        if (manager->lstClipboard->item(i)->text().compare(title(), Qt::CaseInsensitive) == 0) {
            existing = i;
            break;
        }
    }
    if (existing < 0) {
        try {
            m_manager.db()->RunStatement(QStringLiteral("INSERT INTO clipboard (Title,Data) VALUES (?,?)"),
                               {title(), text()});
        } catch (const ESQLiteException& e) {
            ui.warning(kWriteError + e.message());
            return;
        }
        manager->reloadList();
        m_program.SetDirty();
        close();
        return;
    }
    // If the user agrees, the existing row becomes current and the mode switches to Edit, so
    // saveEdit overwrites that entry with the typed title and text. Refusing leaves the dialog
    // open.
    if (!ui.ask(title() + QStringLiteral(" already exists - edit original record?")))
        return;
    {
        // Selecting the existing entry is not a copy: the system clipboard stays as it is.
        const QSignalBlocker block(manager->lstClipboard);
        manager->lstClipboard->setCurrentRow(existing);
    }
    mode = Mode::Edit;
    saveEdit();
}
