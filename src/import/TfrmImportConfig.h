#pragma once

#include "ImportConfigs.h"
#include "app/Program.h"
#include "platform/Dialog.h"
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;


// "File Configurations": lists, creates, edits and deletes import configurations.
class TfrmImportConfig : public platform::Dialog {
    Q_OBJECT
public:
    enum class Mode { Browse, Add, Edit };
    explicit TfrmImportConfig(Program& program, QWidget* parent = nullptr);

    bool LookupType(const QString& headerLine);
    const ImportConfig& currentConfig() const { return m_current; }

    void openFromRibbon();
    // sourceUrlColumn: the column to pick for "Source URL:" at the start, or -1.
    void openForImport(const QString& headerLine, int sourceUrlColumn = -1);
    void refreshList();
    void showSelected();
    void lstConfigsClick();
    void cxNewClick();
    void cxEditClick();
    void cxDeleteClick();
    void cxSaveClick();
    void cxCancelClick();
    void cxUseCodeClick();
    void supportLinkClick();

    static QString columnLetter(int column); // -1 "Not Used", 0 "A" .. 51 "AZ", 52 "BA" ...
    static QString supportAddress() { return QStringLiteral("support@vantorel.example.com"); }

    Mode mode() const { return m_mode; }
    bool importMode() const { return m_importMode; }
    QStringList lstIDs;

    QPushButton *cxNew, *cxEdit, *cxDelete, *cxSave, *cxCancel, *cxUseCode;
    QListWidget* lstConfigs;
    QLineEdit *txtName, *txtIdentifier;
    QComboBox* cboCols[10];
    // Beside each picker: the header line's column name at the picked column, if it has one.
    QLabel* labColNames[10];
    QPlainTextEdit* memCode;
    QWidget *panEdit, *panSaveCancel, *panLeftTop, *panLeftBottom;
    QLabel* labSupport;

protected:
    void rejectRequested() override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TSQLiteDatabase* db() const;
    Program& m_program;
    void setMode(Mode mode);
    void setEditable(bool editable);
    void clearFields();
    void setIdentifierText(const QString& text);
    void showColumnNames();
    // The pickers offer "A" to "AZ", and as many more columns as a header line has.
    void offerColumns(int count);
    void selectId(qint64 id);
    Mode m_mode = Mode::Browse;
    bool m_importMode = false;
    ImportConfig m_current;
    QStringList m_headerNames; // the column names of the "1st Line of CSV File:" field
};
