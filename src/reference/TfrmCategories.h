/*
 * Declares the category dialog, whose widgets, lstIDs and mode are public members. lstIDs holds
 * one ID string per row of lstCategories, and mode tells cxSaveClick whether to insert or update.
 */
#pragma once

#include "app/Program.h"
#include "platform/Dialog.h"
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

// "Site Category Management": adds, renames and deletes categories; IDs 1 to 4 are protected.
class TfrmCategories : public platform::Dialog {
    Q_OBJECT
public:
    enum class Mode { Adding, Editing };
    explicit TfrmCategories(Program& program, QWidget* parent = nullptr);

    void prepare();
    void populateCatgories();
    void lstCategoriesClick();
    void cxEditClick();
    void cxAddNewClick();
    void cxDeleteClick();
    void cxCancelClick();
    void cxSaveClick();
    void HidePanels();
    static bool isProtected(const QString& id);

    Mode mode = Mode::Adding;
    QStringList lstIDs;
    QListWidget* lstCategories;
    QLabel* panCannotBeModified;
    QWidget *panEditDelete, *panNew;
    QPushButton *cxEdit, *cxAddNew, *cxDelete, *cxCancel, *cxSave;
    QLineEdit* txtCategory;

protected:
    void rejectRequested() override;

private:
    TSQLiteDatabase* db() const;
    // The dialog holds a reference, so the Program must outlive it.
    Program& m_program;
};
