/*
 * Runs the category dialog: lstCategories shows the names and lstIDs holds each one's ID as text
 * at the same index, so every change to one list is matched in the other. prepare clears and
 * refills both, and each selection change calls lstCategoriesClick to show either Edit and Delete
 * or the red bar for a protected ID. Edit and Add New set mode, lock the list and open panNew.
 * Save then writes an UPDATE or INSERT, updates the lists, and HidePanels returns to the list
 * view.
 */
#include "TfrmCategories.h"

#include "db/SQLiteTable.h"
#include "platform/Platform.h"
#include "platform/Skin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Prefix of every write-failure warning; the exception's message follows it.
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");

} // namespace

// Text that is not a whole number within int range is not protected. "3" and "-1" are protected,
// since any value up to 4 counts.
bool TfrmCategories::isProtected(const QString& id) {
    bool ok = false;
    const int v = id.toInt(&ok);
    return ok && v <= 4;
}

// Every database step goes through here, so a closed management database becomes an
// ESQLiteException that the caller's catch turns into a warning.
TSQLiteDatabase* TfrmCategories::db() const {
    TSQLiteDatabase* d = m_program.managementDb();
    if (!d)
        throw ESQLiteException(QStringLiteral("The management database is not open"));
    return d;
}

TfrmCategories::TfrmCategories(Program& program, QWidget* parent)
    : platform::Dialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_program(program) {
    setObjectName(QStringLiteral("frmCategories"));
    setWindowTitle(QStringLiteral("Site Category Management"));
    setModal(true);
    setFixedSize(380, 480);
    auto* v = new QVBoxLayout(this);
    lstCategories = new QListWidget(this);
    lstCategories->setObjectName(QStringLiteral("lstCategories"));
    v->addWidget(lstCategories, 1);
    panCannotBeModified = new QLabel(tr("This category cannot be modified"), this);
    panCannotBeModified->setAlignment(Qt::AlignCenter);
    panCannotBeModified->setMinimumHeight(26);
    panCannotBeModified->setStyleSheet(QStringLiteral("QLabel{background:#b01818;color:white;font-weight:bold;}"));
    v->addWidget(panCannotBeModified);
    panEditDelete = new QWidget(this);
    auto* ed = new QHBoxLayout(panEditDelete);
    ed->setContentsMargins(0, 0, 0, 0);
    cxEdit = new QPushButton(tr("Edit"), panEditDelete);
    cxAddNew = new QPushButton(tr("Add New Category"), panEditDelete);
    cxDelete = new QPushButton(tr("Delete"), panEditDelete);
    ed->addWidget(cxEdit);
    ed->addStretch(1);
    ed->addWidget(cxAddNew);
    ed->addStretch(1);
    ed->addWidget(cxDelete);
    v->addWidget(panEditDelete);
    panNew = new QWidget(this);
    auto* nv = new QVBoxLayout(panNew);
    nv->setContentsMargins(0, 0, 0, 0);
    nv->addWidget(new platform::GradientHeading(tr("Add Category"), panNew));
    txtCategory = new QLineEdit(panNew);
    txtCategory->setObjectName(QStringLiteral("txtCategory"));
    txtCategory->setMaxLength(255);
    nv->addWidget(txtCategory);
    auto* cs = new QHBoxLayout;
    cxCancel = new QPushButton(tr("Cancel"), panNew);
    cxSave = new QPushButton(tr("Save"), panNew);
    cs->addStretch(1);
    cs->addWidget(cxCancel);
    cs->addWidget(cxSave);
    nv->addLayout(cs);
    v->addWidget(panNew);

    // Each button's member function is called by pointer inside platform::guarded.
    auto click = [this](QPushButton* b, void (TfrmCategories::*fn)()) {
        connect(b, &QPushButton::clicked, this, [this, fn] { platform::guarded([this, fn] { (this->*fn)(); }); });
    };
    click(cxEdit, &TfrmCategories::cxEditClick);
    click(cxAddNew, &TfrmCategories::cxAddNewClick);
    click(cxDelete, &TfrmCategories::cxDeleteClick);
    click(cxCancel, &TfrmCategories::cxCancelClick);
    click(cxSave, &TfrmCategories::cxSaveClick);
    // Selection changes call lstCategoriesClick unwrapped; it only shows and hides widgets and
    // never touches the database.
    connect(lstCategories, &QListWidget::itemSelectionChanged, this, &TfrmCategories::lstCategoriesClick);
    connect(lstCategories, &QListWidget::itemDoubleClicked, this,
            [this] { platform::guarded([this] { cxEditClick(); }); });
    panNew->hide();
    panCannotBeModified->hide();
    setEnterButton(cxSave);
}

void TfrmCategories::rejectRequested() {
    // A close request while the add or rename panel is open goes to the cancel question instead.
    // isVisibleTo reads panNew's own state relative to the dialog, whatever the dialog's
    // visibility.
    if (panNew->isVisibleTo(this))
        platform::guarded([this] { cxCancelClick(); });
    else
        close();
}

void TfrmCategories::prepare() {
    panEditDelete->show();
    panNew->hide();
    panCannotBeModified->hide();
    {
        // Blocking signals keeps the clearing from calling lstCategoriesClick while lstIDs still
        // holds the old IDs.
        const QSignalBlocker block(lstCategories);
        lstCategories->clear();
    }
    lstIDs.clear();
    txtCategory->clear();
    lstCategories->setEnabled(true);
    // populateCatgories fills the list with signals blocked, so lstCategoriesClick is called once
    // here to set the buttons for the empty selection.
    populateCatgories();
    lstCategoriesClick();
}

void TfrmCategories::populateCatgories() {
    // Appends to both lists without clearing them, so callers clear first. A skipped row is left
    // out of both lists, keeping the indexes matched.
    try {
        auto t = db()->RunQuery(QStringLiteral("SELECT [ID],[Category] FROM categories ORDER BY [Category] COLLATE NOCASE;"));
        const QSignalBlocker block(lstCategories);
        for (int r = 0; r < t->RowCount(); ++r, t->NextRow()) {
            qint64 id = 0;
            if (!usableId(t->FieldText(QStringLiteral("ID")), &id))
                continue; // a category that cannot be addressed cannot be renamed or deleted
            lstCategories->addItem(t->FieldText(QStringLiteral("Category")));
            lstIDs << QString::number(id);
        }
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(QStringLiteral("Error Reading from Database - please contact tech support.\r\n") +
                                         e.message());
    }
}

void TfrmCategories::lstCategoriesClick() {
    const int row = lstCategories->currentRow();
    // With no usable selection, both panels and the Edit and Delete buttons are hidden, leaving
    // only Add New.
    if (row < 0 || lstCategories->selectedItems().isEmpty() || row >= lstIDs.size()) {
        panNew->hide();
        panCannotBeModified->hide();
        cxEdit->hide();
        cxDelete->hide();
        return;
    }
    const bool locked = isProtected(lstIDs[row]);
    panCannotBeModified->setVisible(locked);
    cxEdit->setVisible(!locked);
    cxDelete->setVisible(!locked);
}

void TfrmCategories::cxEditClick() {
    const int row = lstCategories->currentRow();
    // A visible red bar stands for a protected selection, so no edit starts.
    if (panCannotBeModified->isVisibleTo(this) || row < 0 || lstCategories->selectedItems().isEmpty())
        return;
    // The list is disabled so the current row cannot change while the panel is open; cxSaveClick
    // takes the row to update from it.
    lstCategories->setEnabled(false);
    panEditDelete->hide();
    mode = Mode::Editing;
    txtCategory->setText(lstCategories->item(row)->text());
    panNew->show();
    txtCategory->setFocus();
}

void TfrmCategories::cxAddNewClick() {
    mode = Mode::Adding;
    // The bar speaks of the selected category, which a new one is not.
    panCannotBeModified->hide();
    lstCategories->setEnabled(false);
    panEditDelete->hide();
    txtCategory->clear();
    panNew->show();
    txtCategory->setFocus();
}

void TfrmCategories::cxCancelClick() {
    if (platform::Ui::instance().ask(QStringLiteral("Are you sure you want to cancel any changes?")))
        HidePanels();
}

void TfrmCategories::HidePanels() {
    panNew->hide();
    // Re-enables the list, then resets the buttons and bar for whatever row is selected.
    lstCategories->setEnabled(true);
    panEditDelete->show();
    lstCategoriesClick();
}

void TfrmCategories::cxSaveClick() {
    // Save acts only while panNew is open.
    if (!panNew->isVisibleTo(this))
        return;
    auto& ui = platform::Ui::instance();
    const QString name = txtCategory->text();
    if (name.isEmpty()) {
        ui.warning(QStringLiteral("Category Name cannot be blank!"));
        return;
    }
    // A new name goes to the end of the list, not to its sorted place; prepare reads the names
    // back in order.
    if (mode == Mode::Adding) {
        try {
            db()->RunStatement(QStringLiteral("INSERT INTO categories(Category) VALUES (?);"), {name});
        } catch (const ESQLiteException& e) {
            ui.warning(kWriteError + e.message());
            return;
        }
        {
            const QSignalBlocker block(lstCategories);
            lstCategories->addItem(name);
        }
        try {
            // The new ID is read only after the name is in the list, so a failure would leave a
            // name with no ID. Both lists are then read again.
            lstIDs << QString::number(db()->LastInsertRowId());
        } catch (const ESQLiteException& e) {
            ui.warning(kWriteError + e.message());
            // The two lists must name the same categories: read both afresh.
            {
                const QSignalBlocker block(lstCategories);
                lstCategories->clear();
            }
            lstIDs.clear();
            populateCatgories();
            return;
        }
        HidePanels();
        return;
    }
    const int row = lstCategories->currentRow();
    if (row < 0 || row >= lstIDs.size())
        return;
    try {
        // The row is the one Edit chose, since the list stayed disabled. Its text changes in place
        // and is re-sorted only by the next prepare.
        db()->RunStatement(QStringLiteral("UPDATE categories SET Category=? WHERE ID=?;"), {name, idParam(lstIDs[row])});
    } catch (const ESQLiteException& e) {
        ui.warning(kWriteError + e.message());
        return;
    }
    lstCategories->item(row)->setText(name);
    HidePanels();
}

void TfrmCategories::cxDeleteClick() {
    const int row = lstCategories->currentRow();
    // Protected IDs are refused here as well as by hiding the button.
    if (row < 0 || row >= lstIDs.size() || lstCategories->selectedItems().isEmpty() || isProtected(lstIDs[row]))
        return;
    const QString name = lstCategories->item(row)->text();
    if (!platform::Ui::instance().ask(QStringLiteral("Are you sure that you want to delete \"") + name +
                                      QStringLiteral("\" category?")))
        return;
    try {
        db()->RunStatement(QStringLiteral("DELETE FROM categories WHERE ID = ?"), {idParam(lstIDs[row])});
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kWriteError + e.message());
        return;
    }
    // The ID and the item are removed at the same row. Clearing the selection with signals
    // blocked, followed by HidePanels, leaves Edit and Delete hidden.
    lstIDs.removeAt(row);
    {
        const QSignalBlocker block(lstCategories);
        delete lstCategories->takeItem(row);
        lstCategories->clearSelection();
        lstCategories->setCurrentRow(-1);
    }
    HidePanels();
}
