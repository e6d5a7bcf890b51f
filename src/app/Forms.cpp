/*
 * Keeps every window of the program in one function-local static Forms, builds them in a fixed
 * order and deletes them again. The main window is made first because it is the Program every
 * other window receives and the parent of the modal windows. The clipboard manager and its editor
 * have no parent, so destroyForms deletes them by hand before the main window.
 */
#include "Forms.h"

#include "TfrmMain.h"
#include "TfrmSplash.h"
#include "checks/TfrmAlexa.h"
#include "checks/TfrmSubmittable.h"
#include "export/TfrmExport.h"
#include "import/TfrmImport.h"
#include "import/TfrmImportConfig.h"
#include "reference/TfrmCategories.h"
#include "reference/TfrmClipboard.h"

Forms& forms() {
    static Forms f;
    return f;
}

void createForms() {
    Forms& f = forms();
    f.frmMain = new TfrmMain;
    Program& program = *f.frmMain;
    f.program = f.frmMain;
    f.siteList = f.frmMain->siteList;
    f.recordView = f.frmMain->recordView;
    // The import-configuration window comes before the import window, which takes a reference to
    // it.
    f.frmImportConfig = new TfrmImportConfig(program, f.frmMain);
    f.frmImport = new TfrmImport(program, *f.frmImportConfig, f.frmMain);
    f.frmCategories = new TfrmCategories(program, f.frmMain);
    f.frmAlexa = new TfrmAlexa(program, f.frmMain);
    f.frmSubmittable = new TfrmSubmittable(program, f.frmMain);
    f.frmExport = new TfrmExport(program, f.frmMain);
    f.frmSplash = new TfrmSplash;
    // The floating windows stay above the browser and belong to no other window.
    f.frmClipboard = new TfrmClipboard(program);
    // The editor takes the manager by reference and the manager is then given the editor, so both
    // exist before they are linked.
    f.frmClipboardUpdate = new TfrmClipboardUpdate(program, *f.frmClipboard);
    f.frmClipboard->setEditor(f.frmClipboardUpdate);
    f.frmMain->keepClearOf(f.frmClipboard);
}

void destroyForms() {
    Forms& f = forms();
    delete f.frmClipboardUpdate;
    delete f.frmClipboard;
    delete f.frmSplash;
    delete f.frmMain; // owns the modal windows
    // Resetting to a default Forms leaves only null pointers for later callers of forms().
    f = Forms();
}
