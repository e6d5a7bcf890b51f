#pragma once

class TfrmMain;
class TfrmImportConfig;
class TfrmImport;
class TfrmCategories;
class TfrmAlexa;
class TfrmSubmittable;
class TfrmExport;
class TfrmSplash;
class TfrmClipboard;
class TfrmClipboardUpdate;
class Program;
namespace review {
class RecordView;
class SiteListView;
}

// The program's windows, each created once for the whole run.
struct Forms {
    TfrmMain* frmMain = nullptr;
    TfrmImportConfig* frmImportConfig = nullptr;
    TfrmImport* frmImport = nullptr;
    TfrmCategories* frmCategories = nullptr;
    TfrmAlexa* frmAlexa = nullptr;
    TfrmSubmittable* frmSubmittable = nullptr;
    TfrmExport* frmExport = nullptr;
    TfrmSplash* frmSplash = nullptr;
    TfrmClipboard* frmClipboard = nullptr;
    TfrmClipboardUpdate* frmClipboardUpdate = nullptr;
    // The main window's parts, for code that needs them and not the whole window.
    Program* program = nullptr;
    review::SiteListView* siteList = nullptr;
    review::RecordView* recordView = nullptr;
};

Forms& forms();
// Creates every window in the program's fixed order; the splash's timer starts with it.
void createForms();
void destroyForms();
