/*
 * Maintains the import configurations stored in the management database's importConfigs table,
 * each pairing a name and a report's first line with ten column choices, and lets the import look
 * a header up among them. Opened from the ribbon, it starts in browse mode; opened for an import,
 * it starts a new configuration filled with the report's header. setMode switches between browse,
 * add and edit, deciding which buttons show and whether fields can be edited. lstIDs runs parallel
 * to the list rows and holds each row's ID. Each picker's index is the column number plus one, so
 * index 0 means not used.
 */
#include "TfrmImportConfig.h"

#include "CsvReader.h"
#include "db/SQLiteTable.h"
#include "platform/Platform.h"
#include "platform/Skin.h"
#include "review/Helpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One caption per picker, in the order of Col1 to Col10. cxSaveClick relies on index 1 being the
// source URL and index 2 the source domain.
const char* const kPickerLabels[10] = {"Date Link Found:",   "Source URL:",          "Source Domain:",
                                       "Destination URL:",   "Anchor Text:",         "Link Age:",
                                       "Flag Meta No Follow:", "Flag Meta No Index:", "Flag Rel No Follow:",
                                       "Flag Rel No Referrer:"};
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");
// The most a user may type into the header line box; a longer line from a report or from a stored
// configuration is still shown whole, else it could never match again.
constexpr int kTypedIdentifierMax = 1024;


} // namespace

// Spreadsheet-style letters for a zero-based column, with -1 giving the not-used entry. Each step
// takes (n-1) mod 26 as the next letter from the right: column 27 gives n=28 and the letter B,
// then n=1 and the letter A, so the result is AB.
QString TfrmImportConfig::columnLetter(int column) {
    if (column < 0)
        return QStringLiteral("Not Used");
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar('A' + (n - 1) % 26));
    return letters;
}

// Grows every picker so it lists at least count columns, and never shrinks one. A picker's count
// minus one is the number of columns already listed, since entry 0 is not used. With the initial
// 53 entries and count 60, columns 52 to 59 are added.
void TfrmImportConfig::offerColumns(int count) {
    for (QComboBox* c : cboCols) {
        const QSignalBlocker block(c);
        for (int column = c->count() - 1; column < count; ++column)
            c->addItem(columnLetter(column));
    }
}

// A missing management database becomes the same ESQLiteException as any other database error, so
// callers handle both the same way.
TSQLiteDatabase* TfrmImportConfig::db() const {
    TSQLiteDatabase* d = m_program.managementDb();
    if (!d)
        throw ESQLiteException(QStringLiteral("The management database is not open"));
    return d;
}

// Builds the configuration list on the left and the editor and support help on the right. The
// editor starts hidden, in browse mode.
TfrmImportConfig::TfrmImportConfig(Program& program, QWidget* parent)
    : platform::Dialog(parent, Qt::Tool), m_program(program) {
    setObjectName(QStringLiteral("frmImportConfig"));
    setWindowTitle(QStringLiteral("File Configurations"));
    setModal(true);
    resize(820, 600);
    auto* row = new QHBoxLayout(this);

    auto* left = new QWidget(this);
    left->setFixedWidth(250);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    panLeftTop = new QWidget(left);
    panLeftTop->setFixedHeight(36);
    cxNew = new QPushButton(tr("Create New Configuration"), panLeftTop);
    lv->addWidget(panLeftTop);
    lv->addWidget(new platform::GradientHeading(tr("Existing Configurations"), left));
    lstConfigs = new QListWidget(left);
    lstConfigs->setObjectName(QStringLiteral("lstConfigs"));
    lv->addWidget(lstConfigs, 1);
    panLeftBottom = new QWidget(left);
    panLeftBottom->setFixedHeight(36);
    cxEdit = new QPushButton(tr("Edit"), panLeftBottom);
    cxDelete = new QPushButton(tr("Delete"), panLeftBottom);
    // Edit has a fixed place. Delete is only sized here; resizeEvent and showEvent position it
    // from the panel's width.
    cxEdit->setGeometry(4, 4, 80, 28);
    cxDelete->resize(80, 28);
    lv->addWidget(panLeftBottom);
    row->addWidget(left);

    auto* right = new QWidget(this);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    panEdit = new QWidget(right);
    auto* ev = new QVBoxLayout(panEdit);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->addWidget(new platform::GradientHeading(tr("Configuration"), panEdit));
    auto* form = new QFormLayout;
    txtName = new QLineEdit(panEdit);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setMaxLength(255);
    txtIdentifier = new QLineEdit(panEdit);
    txtIdentifier->setObjectName(QStringLiteral("txtIdentifier"));
    txtIdentifier->setMaxLength(kTypedIdentifierMax);
    form->addRow(tr("Name:"), txtName);
    form->addRow(tr("1st Line of CSV File:"), txtIdentifier);
    ev->addLayout(form);
    auto* columns = new QGroupBox(tr("Columns"), panEdit);
    auto* grid = new QGridLayout(columns);
    QStringList letters;
    // Pickers start with not used plus columns A to AZ, 53 entries in all; column 51 gives AZ.
    // offerColumns adds more when a header or stored configuration needs them.
    for (int c = -1; c <= 51; ++c)
        letters << columnLetter(c);
    for (int i = 0; i < 10; ++i) {
        cboCols[i] = new QComboBox(columns);
        cboCols[i]->addItems(letters);
        cboCols[i]->setMaxVisibleItems(20);
        labColNames[i] = new QLabel(columns);
        labColNames[i]->setObjectName(QStringLiteral("labColName%1").arg(i + 1));
        labColNames[i]->setMinimumWidth(110);
        labColNames[i]->setMaximumWidth(180);
        labColNames[i]->setTextFormat(Qt::PlainText);
        // The pickers form two blocks of five rows: i%5 is the row, and i/5 chooses the left or
        // right group of three grid columns (caption, picker, header name).
        grid->addWidget(new QLabel(tr(kPickerLabels[i]), columns), i % 5, (i / 5) * 3);
        grid->addWidget(cboCols[i], i % 5, (i / 5) * 3 + 1);
        grid->addWidget(labColNames[i], i % 5, (i / 5) * 3 + 2);
    }
    ev->addWidget(columns);
    panSaveCancel = new QWidget(panEdit);
    auto* sc = new QHBoxLayout(panSaveCancel);
    sc->addStretch(1);
    cxCancel = new QPushButton(tr("Cancel"), panSaveCancel);
    cxSave = new QPushButton(tr("Save"), panSaveCancel);
    sc->addWidget(cxCancel);
    sc->addWidget(cxSave);
    ev->addWidget(panSaveCancel);
    rv->addWidget(panEdit);
    rv->addStretch(1);

    auto* help = new QWidget(right);
    auto* hv = new QVBoxLayout(help);
    hv->addWidget(new platform::GradientHeading(tr("Confused?  Not sure what to do?"), help));
    labSupport = new QLabel(help);
    labSupport->setText(tr("Simply Email your file to: ") + QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(supportAddress()));
    labSupport->setTextFormat(Qt::RichText);
    hv->addWidget(labSupport);
    hv->addWidget(new QLabel(tr("We will send you code to enter below:"), help));
    memCode = new QPlainTextEdit(help);
    memCode->setObjectName(QStringLiteral("memCode"));
    memCode->setMaximumHeight(90);
    hv->addWidget(memCode);
    cxUseCode = new QPushButton(tr("Use Code"), help);
    hv->addWidget(cxUseCode, 0, Qt::AlignRight);
    rv->addWidget(help);
    row->addWidget(right, 1);

    // Connects a button to a member handler that runs inside platform::guarded.
    auto click = [this](QPushButton* b, void (TfrmImportConfig::*fn)()) {
        connect(b, &QPushButton::clicked, this, [this, fn] { platform::guarded([this, fn] { (this->*fn)(); }); });
    };
    click(cxNew, &TfrmImportConfig::cxNewClick);
    click(cxEdit, &TfrmImportConfig::cxEditClick);
    click(cxDelete, &TfrmImportConfig::cxDeleteClick);
    click(cxSave, &TfrmImportConfig::cxSaveClick);
    click(cxCancel, &TfrmImportConfig::cxCancelClick);
    click(cxUseCode, &TfrmImportConfig::cxUseCodeClick);
    setEnterButton(cxSave);
    connect(labSupport, &QLabel::linkActivated, this, [this] { supportLinkClick(); });
    connect(lstConfigs, &QListWidget::itemSelectionChanged, this,
            [this] { platform::guarded([this] { lstConfigsClick(); }); });
    connect(lstConfigs, &QListWidget::itemDoubleClicked, this, [this] { platform::guarded([this] { cxEditClick(); }); });
    // Counting to "AA" in a wide header is error-prone: each picker shows the name it picks.
    connect(txtIdentifier, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Each edit re-splits the header line into column names by the CSV rules and grows the
        // pickers to the column count; an empty line gives no names.
        m_headerNames = text.isEmpty() ? QStringList() : CsvRecords::columnNames(text);
        offerColumns(int(m_headerNames.size()));
        showColumnNames();
    });
    for (QComboBox* c : cboCols)
        connect(c, &QComboBox::currentIndexChanged, this, [this] { showColumnNames(); });
    setMode(Mode::Browse);
    panEdit->hide();
}

// Index minus one is the column. QStringList::value returns an empty string past the end, so a
// column the header lacks, or not used, shows blank.
void TfrmImportConfig::showColumnNames() {
    for (int i = 0; i < 10; ++i) {
        const int column = cboCols[i]->currentIndex() - 1;
        const QString name = column >= 0 ? m_headerNames.value(column) : QString();
        labColNames[i]->setText(name);
        labColNames[i]->setToolTip(name);
    }
}

// New fills the top panel less 18 pixels; Delete stays 91 pixels from the bottom panel's right
// edge.
void TfrmImportConfig::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    cxNew->setGeometry(4, 4, panLeftTop->width() - 18, 28);
    cxDelete->move(panLeftBottom->width() - 91, 4);
}

void TfrmImportConfig::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    cxNew->setGeometry(4, 4, panLeftTop->width() - 18, 28);
    cxDelete->move(panLeftBottom->width() - 91, 4);
    // In import mode the header is already filled in, so the name box takes the focus.
    if (m_importMode)
        txtName->setFocus();
}

// Fills m_current with the matching configuration, which currentConfig then hands to the import.
// Database errors, including a missing management database, propagate to the caller.
bool TfrmImportConfig::LookupType(const QString& headerLine) {
    return importing::lookupType(*db(), headerLine, &m_current);
}

void TfrmImportConfig::setEditable(bool editable) {
    txtName->setReadOnly(!editable);
    txtIdentifier->setReadOnly(!editable);
    for (QComboBox* c : cboCols)
        c->setEnabled(editable);
}

// Browse enables the list and New, and shows Edit and Delete only while a row is selected. Add and
// edit lock the list, show Save and Cancel, and unlock the fields.
void TfrmImportConfig::setMode(Mode mode) {
    m_mode = mode;
    const bool browse = mode == Mode::Browse;
    lstConfigs->setEnabled(browse);
    cxNew->setVisible(browse);
    const bool selected = browse && !lstConfigs->selectedItems().isEmpty();
    cxEdit->setVisible(selected);
    cxDelete->setVisible(selected);
    panSaveCancel->setVisible(!browse);
    setEditable(!browse);
}

void TfrmImportConfig::clearFields() {
    txtName->clear();
    setIdentifierText(QString());
    for (QComboBox* c : cboCols)
        c->setCurrentIndex(0);
}

// Raises the limit before setting the text, because QLineEdit cuts text beyond maxLength. A
// 1500-character header raises the limit to 1500 and is kept whole; shorter text keeps the 1024
// limit for typing.
void TfrmImportConfig::setIdentifierText(const QString& text) {
    txtIdentifier->setMaxLength(qMax(kTypedIdentifierMax, int(text.size())));
    txtIdentifier->setText(text);
}

// Leaves import mode so Save and Cancel keep the dialog open, and starts with no selection and the
// editor hidden.
void TfrmImportConfig::openFromRibbon() {
    m_importMode = false;
    lstConfigs->clearSelection();
    setMode(Mode::Browse);
    panEdit->hide();
    refreshList();
    setMode(Mode::Browse);
    platform::Ui::instance().showModal(this);
}

// Starts a new configuration with the report's header; textChanged then splits it into names. A
// source URL column found by the import is picked in the Source URL picker after the pickers are
// grown: column 60 grows them to 61 columns and selects entry 61. In import mode, Save and Cancel
// both close the dialog.
void TfrmImportConfig::openForImport(const QString& headerLine, int sourceUrlColumn) {
    m_importMode = true;
    cxNewClick();
    setIdentifierText(headerLine);
    if (sourceUrlColumn >= 0) {
        offerColumns(sourceUrlColumn + 1);
        cboCols[1]->setCurrentIndex(sourceUrlColumn + 1);
    }
    refreshList();
    platform::Ui::instance().showModal(this);
}

// Reloads the names, sorted case-insensitively, with lstIDs kept in step. Signals are blocked so
// clearing and refilling do not fire the selection handler. On a read error both lists are
// emptied, so they never disagree.
void TfrmImportConfig::refreshList() {
    const QSignalBlocker block(lstConfigs);
    lstConfigs->clear();
    lstIDs.clear();
    try {
        auto t = db()->RunQuery(QStringLiteral("SELECT [ID],[Name] FROM importConfigs ORDER BY [Name] COLLATE NOCASE"));
        for (int r = 0; r < t->RowCount(); ++r) {
            lstConfigs->addItem(t->FieldText(QStringLiteral("Name")));
            lstIDs << t->FieldText(QStringLiteral("ID"));
            t->NextRow();
        }
    } catch (const ESQLiteException& e) {
        lstConfigs->clear();
        lstIDs.clear();
        platform::Ui::instance().warning(QStringLiteral("Error reading from Database - please contact tech support.\r\n") +
                                         e.message());
    }
    // The reloaded list has no selection, so Edit and Delete are hidden.
    if (m_mode == Mode::Browse) {
        cxEdit->hide();
        cxDelete->hide();
    }
}

// Ignored while adding or editing. An emptied selection only refreshes which buttons show.
void TfrmImportConfig::lstConfigsClick() {
    if (m_mode != Mode::Browse)
        return;
    if (lstConfigs->selectedItems().isEmpty()) {
        setMode(Mode::Browse);
        return;
    }
    showSelected();
}

// Loads the selected row's stored configuration into the editor and shows it read-only in browse
// mode. A row with no matching ID leaves everything unchanged.
void TfrmImportConfig::showSelected() {
    const int row = lstConfigs->currentRow();
    if (row < 0 || row >= lstIDs.size())
        return;
    try {
        auto t = db()->RunQuery(QStringLiteral("SELECT * FROM importConfigs WHERE ID = ?"), {idParam(lstIDs[row])});
        if (t->RowCount() > 0) {
            int cols[10];
            for (int i = 0; i < 10; ++i)
                cols[i] = importing::toColumn(t->FieldText(QStringLiteral("Col%1").arg(i + 1)));
            txtName->setText(t->FieldText(QStringLiteral("Name")));
            setIdentifierText(t->FieldText(QStringLiteral("Identifier")));
            for (int i = 0; i < 10; ++i) {
                // An unreasonably large number stays an empty picker rather than growing it.
                if (cols[i] >= 0 && cols[i] < 16384)
                    offerColumns(cols[i] + 1);
                // Index is column plus one when the picker has that entry, so -1 gives entry 0.
                // Any other value, below -1 or past the last entry, leaves no entry selected.
                cboCols[i]->setCurrentIndex(cols[i] >= -1 && cols[i] < cboCols[i]->count() - 1 ? cols[i] + 1 : -1);
            }
        }
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kWriteError + e.message());
    }
    panEdit->show();
    setMode(Mode::Browse);
}

// Clears the selection without firing the selection handler, empties the fields and enters add
// mode.
void TfrmImportConfig::cxNewClick() {
    {
        const QSignalBlocker block(lstConfigs);
        lstConfigs->clearSelection();
        lstConfigs->setCurrentRow(-1);
    }
    clearFields();
    panEdit->show();
    setMode(Mode::Add);
    txtName->setFocus();
}

// Only from browse with a selection. The fields already show the selected row, so edit mode just
// unlocks them.
void TfrmImportConfig::cxEditClick() {
    if (m_mode != Mode::Browse || lstConfigs->selectedItems().isEmpty())
        return;
    panEdit->show();
    setMode(Mode::Edit);
    txtName->setFocus();
}

// Finds the row by the ID's text in lstIDs. An ID that is not listed, as after a failed refresh,
// changes nothing.
void TfrmImportConfig::selectId(qint64 id) {
    const int row = int(lstIDs.indexOf(QString::number(id)));
    if (row < 0)
        return;
    {
        const QSignalBlocker block(lstConfigs);
        lstConfigs->setCurrentRow(row);
    }
    showSelected();
}

// Requires a name and either a source URL or a source domain column, then inserts or updates. Each
// picker's index minus one is stored, so not used is saved as -1.
void TfrmImportConfig::cxSaveClick() {
    auto& ui = platform::Ui::instance();
    QString errors;
    if (txtName->text().isEmpty())
        errors += QStringLiteral("* Name required\r\n");
    if (cboCols[1]->currentIndex() == 0 && cboCols[2]->currentIndex() == 0)
        errors += QStringLiteral("* Source URL OR Source Domain required\r\n");
    if (!errors.isEmpty()) {
        ui.warning(QStringLiteral("Please correct the following error(s)\r\n") + errors);
        return;
    }
    QStringList numbers;
    for (QComboBox* c : cboCols)
        numbers << QString::number(c->currentIndex() - 1);
    // Captured before the write: in import mode the dialog closes afterwards whether or not the
    // write succeeded.
    const bool wasImportMode = m_importMode;
    try {
        if (m_mode == Mode::Add) {
            db()->RunStatement(QStringLiteral("INSERT INTO importConfigs(Name,Identifier,Col1,Col2,Col3,Col4,Col5,Col6,"
                                              "Col7,Col8,Col9,Col10) VALUES (?,?,") +
                                   numbers.join(QLatin1Char(',')) + QStringLiteral(");"),
                               {txtName->text(), txtIdentifier->text()});
            // The new row is found by its rowid after the list reloads, then selected and shown
            // read-only.
            setMode(Mode::Browse);
            const qint64 id = db()->LastInsertRowId();
            refreshList();
            selectId(id);
        } else if (m_mode == Mode::Edit) {
            // Edit keeps the current row and renames its list entry in place instead of reloading
            // the list.
            const int row = lstConfigs->currentRow();
            QString sets;
            for (int i = 0; i < 10; ++i)
                sets += QStringLiteral(", Col%1 = %2").arg(i + 1).arg(numbers[i]);
            db()->RunStatement(QStringLiteral("UPDATE importConfigs SET Name = ?, Identifier = ?") + sets +
                                   QStringLiteral(" WHERE ID = ?;"),
                               {txtName->text(), txtIdentifier->text(), idParam(lstIDs.value(row))});
            if (row >= 0)
                lstConfigs->item(row)->setText(txtName->text());
            setMode(Mode::Browse);
            showSelected();
        }
    } catch (const ESQLiteException& e) {
        ui.warning(kWriteError + e.message());
    }
    if (wasImportMode)
        close();
}

// While Save and Cancel are visible, meaning adding or editing, a reject goes through the cancel
// confirmation; otherwise the dialog closes.
void TfrmImportConfig::rejectRequested() {
    if (panSaveCancel->isVisibleTo(this))
        platform::guarded([this] { cxCancelClick(); });
    else
        close();
}

// After confirmation, returns to browse: a discarded new configuration clears the fields, and a
// discarded edit reloads the stored row. In import mode the dialog also closes, and the import
// then reads the file again if its window is still visible.
void TfrmImportConfig::cxCancelClick() {
    if (!platform::Ui::instance().ask(QStringLiteral("Are you sure that you want to abandon changes?"),
                                      platform::MsgKind::Warning))
        return;
    const bool adding = m_mode == Mode::Add;
    setMode(Mode::Browse);
    panEdit->hide();
    if (adding)
        clearFields();
    else if (!lstConfigs->selectedItems().isEmpty())
        showSelected();
    if (m_importMode)
        close();
}

// Confirms by name, then deletes by the row's ID. The list entry and its ID are removed together
// so they stay in step; a failed delete leaves the list unchanged.
void TfrmImportConfig::cxDeleteClick() {
    const int row = lstConfigs->currentRow();
    if (row < 0 || lstConfigs->selectedItems().isEmpty())
        return;
    const QString name = lstConfigs->item(row)->text();
    if (!platform::Ui::instance().ask(QStringLiteral("Are you sure that you want to delete ") + name +
                                      QStringLiteral("?")))
        return;
    try {
        db()->RunStatement(QStringLiteral("DELETE FROM importConfigs WHERE ID = ?"), {idParam(lstIDs[row])});
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kWriteError + e.message());
        return;
    }
    {
        const QSignalBlocker block(lstConfigs);
        delete lstConfigs->takeItem(row);
        lstIDs.removeAt(row);
        lstConfigs->clearSelection();
        lstConfigs->setCurrentRow(-1);
    }
    panEdit->hide();
    setMode(Mode::Browse);
}

// Runs the pasted text as one statement on the management database, then selects the row it
// inserted by the last rowid. The box is cleared whether or not the statement succeeded.
void TfrmImportConfig::cxUseCodeClick() {
    const QString code = memCode->toPlainText();
    try {
        db()->RunStatement(code);
        setMode(Mode::Browse);
        const qint64 id = db()->LastInsertRowId();
        refreshList();
        selectId(id);
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(QStringLiteral("Error using code - please check and try again.\r\n") +
                                         e.message());
    }
    memCode->clear();
}

// Opens a mailto link to the support address through BrowseURL.
void TfrmImportConfig::supportLinkClick() { BrowseURL(QStringLiteral("mailto:") + supportAddress()); }
