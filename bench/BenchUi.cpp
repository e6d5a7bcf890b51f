#include "BenchUi.h"

#include "app/Forms.h"
#include "app/TfrmSplash.h"
#include "import/TfrmImport.h"
#include "review/SiteListView.h"

#include <QAction>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>

#include <sys/resource.h>

#include <algorithm>

void BenchUi::showModal(QDialog* dialog) {
    dialog->setModal(false);
    dialog->show();
    while (dialog->isVisible()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (finished && finished(dialog))
            dialog->close();
    }
}

void startProgram(const QString& folder, BenchUi& ui) {
    platform::setAppDir(folder);
    platform::Ui::install(&ui);
    createForms();
    // The main window's first activation runs the start-up sequence.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(forms().siteList->window(), &activate);
    forms().frmSplash->timCloseTimer();
}

double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

ImportFigures runImport(const QString& file, const QString& folder) {
    BenchUi ui;
    startProgram(folder, ui);
    ui.files.push_back(file);
    TfrmImport* w = forms().frmImport;
    ImportFigures f;
    QElapsedTimer t;
    ui.finished = [w, &f, &t](QDialog* d) {
        if (d != w || !(w->cxDone->isVisibleTo(w) || w->halted()))
            return false;
        f.importMs = double(t.nsecsElapsed()) / 1e6;
        f.peakMiB = peakMemoryMiB();
        return true;
    };
    t.start();
    forms().siteList->window()->findChild<QAction*>(QStringLiteral("dxImportBacklinks"))->trigger();
    f.ms = double(t.nsecsElapsed()) / 1e6;
    f.processed = w->processed();
    f.duplicates = w->duplicates();
    f.added = w->added();
    f.messages = ui.shown;
    destroyForms();
    platform::Ui::install(nullptr);
    return f;
}

double peakMemoryMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double timeMs(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}
