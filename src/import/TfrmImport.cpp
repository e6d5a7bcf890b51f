/*
 * Runs the backlink import dialog. Shortly after the window is shown, a timer loads the campaign's
 * known domains into a fresh Importer, asks for a file and opens it. A recognised header selects a
 * stored configuration through TfrmImportConfig, and processData drives Importer::run, refreshing
 * the progress bar and counters from its callback. An unrecognised header offers the configuration
 * editor and then reads the file again. An archive is walked member by member, with m_base and the
 * two base counts carrying earlier members' totals so the counters keep adding up. Close and
 * Escape are held back while the importer runs.
 */
#include "TfrmImport.h"

#include "db/SQLiteTable.h"
#include "platform/Platform.h"
#include "review/Helpers.h"

#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {


// The progress bar counts thousandths of the file's bytes.
constexpr int kProgressSteps = 1000;
// Used both as a whole message and as a prefix, to which processData appends the importer's own
// error text.
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");
const QString kReadError =
    QStringLiteral("Error Reading File - please ensure it is not open in another application (e.g. Excel)");

} // namespace

// Builds the whole form in code. The progress panel and both end buttons start hidden; only
// processData and showEndState reveal them.
TfrmImport::TfrmImport(Program& program, TfrmImportConfig& configs, QWidget* parent)
    : platform::Dialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) , m_program(program), m_configs(configs) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import Backlinks"));
    setModal(true);
    resize(620, 330);
    auto* v = new QVBoxLayout(this);
    panProgress = new QWidget(this);
    auto* pv = new QVBoxLayout(panProgress);
    labFile = new QLabel(panProgress);
    labFile->setObjectName(QStringLiteral("labFile"));
    labFile->setWordWrap(true);
    pv->addWidget(labFile);
    ProgressBar1 = new QProgressBar(panProgress);
    ProgressBar1->setTextVisible(false);
    pv->addWidget(ProgressBar1);
    labConfig = new QLabel(panProgress);
    labConfig->setObjectName(QStringLiteral("labConfig"));
    labConfig->setAlignment(Qt::AlignCenter);
    QFont big = labConfig->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 8);
    labConfig->setFont(big);
    pv->addWidget(labConfig);
    auto* counters = new QHBoxLayout;
    auto* grid = new QGridLayout;
    // Each counter is a bold, right-aligned number in grid column 0, with its caption in column 1
    // of the same row. The lambda returns only the number, so the optional rows below fetch their
    // captions back from the grid.
    auto counter = [&](const QString& caption, int row) {
        auto* n = new QLabel(QStringLiteral("0"), panProgress);
        QFont f = n->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 4);
        n->setFont(f);
        n->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        n->setMinimumWidth(140);
        grid->addWidget(n, row, 0);
        grid->addWidget(new QLabel(caption, panProgress), row, 1);
        return n;
    };
    labProcessed = counter(tr("Records Processed"), 0);
    labDuplicates = counter(tr("Duplicate Domains Found"), 1);
    labNew = counter(tr("New Domains Found"), 2);
    labProcessed->setObjectName(QStringLiteral("labProcessed"));
    labDuplicates->setObjectName(QStringLiteral("labDuplicates"));
    labNew->setObjectName(QStringLiteral("labNew"));
    // Shown only when a file had lines whose quote never closed (see CsvRecords).
    labStrayQuotes = counter(tr("Lines With an Unmatched Quote"), 3);
    labStrayQuotes->setObjectName(QStringLiteral("labStrayQuotes"));
    // Keeping the caption lets showCounters hide the number and its caption together.
    labStrayQuotesCaption = qobject_cast<QLabel*>(grid->itemAtPosition(3, 1)->widget());
    labStrayQuotes->hide();
    labStrayQuotesCaption->hide();
    // Shown only when the report marked links as lost, or had lines too long to keep whole.
    labLost = counter(tr("Lost Links Skipped"), 4);
    labLost->setObjectName(QStringLiteral("labLost"));
    labLostCaption = qobject_cast<QLabel*>(grid->itemAtPosition(4, 1)->widget());
    labCut = counter(tr("Overlong Lines Cut"), 5);
    labCut->setObjectName(QStringLiteral("labCut"));
    labCutCaption = qobject_cast<QLabel*>(grid->itemAtPosition(5, 1)->widget());
    // The lost and cut rows start hidden; showCounters shows each pair once its count rises above
    // zero.
    for (QLabel* l : {labLost, labLostCaption, labCut, labCutCaption})
        l->hide();
    counters->addLayout(grid);
    counters->addStretch(1);
    cxSTOP = new QPushButton(tr("STOP"), panProgress);
    cxSTOP->setMinimumSize(100, 44);
    cxSTOP->setStyleSheet(QStringLiteral("QPushButton{background:#8c1c1c;color:white;font-weight:bold;}"));
    counters->addWidget(cxSTOP);
    pv->addLayout(counters);
    labPassedOver = new QLabel(panProgress);
    labPassedOver->setObjectName(QStringLiteral("labPassedOver"));
    labPassedOver->setWordWrap(true);
    // Plain text, so archive member names are shown literally and never read as markup.
    labPassedOver->setTextFormat(Qt::PlainText);
    labPassedOver->hide();
    pv->addWidget(labPassedOver);
    v->addWidget(panProgress);
    v->addStretch(1);
    auto* end = new QHBoxLayout;
    end->addStretch(1);
    cxImportAnother = new QPushButton(tr("Import Another"), this);
    cxDone = new QPushButton(tr("Done"), this);
    end->addWidget(cxImportAnother);
    end->addWidget(cxDone);
    v->addLayout(end);
    // STOP and Import Another run inside platform::guarded. Done is wired straight to cxDoneClick,
    // which only closes.
    connect(cxSTOP, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxSTOPClick(); }); });
    connect(cxImportAnother, &QPushButton::clicked, this,
            [this] { platform::guarded([this] { cxImportAnotherClick(); }); });
    connect(cxDone, &QPushButton::clicked, this, [this] { cxDoneClick(); });
    panProgress->hide();
    cxImportAnother->hide();
    cxDone->hide();
}

// Every show returns the form to its empty look first, whatever a previous import left on screen.
void TfrmImport::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    panProgress->hide();
    cxImportAnother->hide();
    cxDone->hide();
    // Once drawn, the window loads what the campaign holds and asks for a file.
    QTimer::singleShot(10, this, [this] { platform::guarded([this] { FormShowTimer(); }); });
}

void TfrmImport::FormShowTimer() {
    // The timer can fire after the window has been closed again; nothing is loaded then.
    if (!isVisible())
        return;
    // A failed load has already warned and closed the window, so the file prompt is skipped.
    if (loadKnownDomains())
        chooseFile();
}

// Creates a fresh Importer over the open campaign database and loads its known domains. The busy
// cursor is cleared on both paths. On a database error, including no campaign being open, the
// importer is discarded so importData and isKnown see none; the user is warned and the window
// closes.
bool TfrmImport::loadKnownDomains() {
    auto& ui = platform::Ui::instance();
    ui.setBusyCursor(true);
    try {
        TSQLiteDatabase* campaign = m_program.campaignDb();
        if (!campaign)
            throw ESQLiteException(QStringLiteral("No campaign is open"));
        m_importer = std::make_unique<importing::Importer>(*campaign);
        m_importer->loadKnownDomains();
    } catch (const ESQLiteException& e) {
        m_importer.reset();
        ui.setBusyCursor(false);
        ui.warning(QStringLiteral("Error reading from Database - please contact tech support.\r\n") + e.message());
        close();
        return false;
    }
    ui.setBusyCursor(false);
    return true;
}

// Hides the progress panel and end buttons before prompting. Cancelling the file dialog, which
// yields an empty path, closes the window.
void TfrmImport::chooseFile() {
    panProgress->hide();
    cxImportAnother->hide();
    cxDone->hide();
    const QString path =
        platform::Ui::instance().openFileName(this, tr("Import Backlinks"),
                                              QStringLiteral("Backlink Reports|*.csv;*.tsv;*.txt;*.gz;*.zip|"
                                                             "All Files|*"),
                                              QStringLiteral(".csv"));
    if (path.isEmpty()) {
        close();
        return;
    }
    importData(path);
}

// Zeroes both the running totals and the archive bases, so the next processData starts from
// nothing.
void TfrmImport::resetCounters() {
    m_counts = {};
    m_base = {};
    m_baseStray = m_baseCut = 0;
    m_strayQuoteLines = m_cutLines = 0;
    showCounters();
}

// The stray-quote, lost and cut rows are visible only while their count is above zero.
void TfrmImport::showCounters() {
    labProcessed->setText(FormatCount(m_counts.processed));
    labDuplicates->setText(FormatCount(m_counts.duplicates));
    labNew->setText(FormatCount(m_counts.added));
    labStrayQuotes->setText(FormatCount(m_strayQuoteLines));
    labStrayQuotes->setVisible(m_strayQuoteLines > 0);
    labStrayQuotesCaption->setVisible(m_strayQuoteLines > 0);
    labLost->setText(FormatCount(m_counts.lost));
    labLost->setVisible(m_counts.lost > 0);
    labLostCaption->setVisible(m_counts.lost > 0);
    labCut->setText(FormatCount(m_cutLines));
    labCut->setVisible(m_cutLines > 0);
    labCutCaption->setVisible(m_cutLines > 0);
}

// The finished look: counters stay visible, STOP disappears, and Import Another and Done appear.
void TfrmImport::showEndState() {
    panProgress->show();
    cxSTOP->hide();
    cxImportAnother->show();
    cxDone->show();
}

// Loops so that, after the configuration editor closes, the same file is opened and looked up
// again. Each pass clears the configuration name and the passed-over list.
void TfrmImport::importData(const QString& path) {
    auto& ui = platform::Ui::instance();
    if (!m_importer)
        return;
    for (;;) {
        labFile->setText(path);
        labConfig->clear();
        m_passedOver.clear();
        labPassedOver->hide();
        QString header;
        const auto opened = m_importer->open(path, &header);
        // An archive is handed over whatever open returned, because the first member's outcome is
        // judged there along with the rest.
        if (m_importer->isArchive()) {
            importArchive(path, opened, header);
            return;
        }
        // Unreadable closes the window. Non-text, empty and empty-header files instead leave
        // zeroed counters and the end buttons, so another file can be chosen. NoMore here is
        // treated as an empty file.
        switch (opened) {
        case importing::Importer::Opened::Unreadable:
            ui.warning(kReadError);
            close();
            return;
        case importing::Importer::Opened::NotText:
            ui.warning(importing::notAReport(path, m_importer->whatItIs()));
            resetCounters();
            showEndState();
            return;
        case importing::Importer::Opened::Empty:
        case importing::Importer::Opened::NoMore:
            ui.warning(QStringLiteral("File is empty, please try another"));
            resetCounters();
            showEndState();
            return;
        case importing::Importer::Opened::EmptyHeader:
            ui.warning(QStringLiteral("File Header is empty, please try another"));
            resetCounters();
            showEndState();
            return;
        case importing::Importer::Opened::Ok: break;
        }
        // A failure of the lookup itself goes to the general error box.
        if (m_configs.LookupType(header)) {
            labConfig->setText(m_configs.currentConfig().name);
            resetCounters();
            processData();
            return;
        }
        // Declining to configure ends with zeroed counters and the end buttons.
        if (!ui.ask(QStringLiteral("Unable to identify file type, configure?"))) {
            resetCounters();
            showEndState();
            return;
        }
        // The editor starts with the column of linking pages picked where the rows say which it is
        // (a Search Console export in another language, say); the file is read anew afterwards.
        m_configs.openForImport(header, m_importer->guessSourceUrlColumn());
        // The form shows its end state after the editor. If the window is still visible, the loop
        // then opens the file again, so a configuration just saved in the editor can now match.
        resetCounters();
        showEndState();
        // The window was closed meanwhile, so the file is not read again.
        if (!isVisible())
            return;
    }
}

// Starts from the outcome and header that open already produced for the first member. A member
// that does not open Ok, or whose header matches no configuration, is added to the passed-over
// list. Unreadable warns and closes.
void TfrmImport::importArchive(const QString& path, importing::Importer::Opened opened, QString header) {
    auto& ui = platform::Ui::instance();
    resetCounters();
    bool any = false;
    // Each file of the archive as if it had been chosen in turn; the counters add up.
    for (; opened != importing::Importer::Opened::NoMore; opened = m_importer->nextMember(&header)) {
        if (opened == importing::Importer::Opened::Unreadable) {
            ui.warning(kReadError);
            close();
            return;
        }
        const QString member = m_importer->memberName();
        if (opened != importing::Importer::Opened::Ok || !m_configs.LookupType(header)) {
            m_passedOver << member;
            continue;
        }
        any = true;
        labFile->setText(path + QStringLiteral(" \u2192 ") + member);
        labConfig->setText(m_configs.currentConfig().name);
        // Stopped, a failed write or a failed read ends the whole archive; processData has already
        // set the screen for that outcome.
        if (processData() != importing::Importer::Outcome::Done)
            return;
        // The totals so far become the base for the next member. If the first member processed 40
        // rows, the second starts at 40 and adds its own.
        m_base = m_counts;
        m_baseStray = m_strayQuoteLines;
        m_baseCut = m_cutLines;
    }
    labFile->setText(path);
    if (!m_passedOver.isEmpty()) {
        labPassedOver->setText(tr("Passed over, no backlink report recognised: ") +
                               m_passedOver.join(QStringLiteral(", ")));
        labPassedOver->show();
    }
    // With no recognised member, the warning describes what the archive held, and the counters
    // stay at zero.
    if (!any) {
        labConfig->clear();
        ui.warning(importing::notAReport(path, importing::describeArchive(m_passedOver)));
    }
    showCounters();
    showEndState();
}

// Starts from the archive base, which is zero for a single file, and runs the importer with the
// current configuration. The progress callback refreshes the bar and counters and calls
// processEvents, which is how STOP, closing and Escape reach this window during the run. The
// second callback marks the program dirty. The outcome then picks the final screen.
importing::Importer::Outcome TfrmImport::processData() {
    auto& ui = platform::Ui::instance();
    ProgressBar1->setRange(0, kProgressSteps);
    ProgressBar1->setValue(0);
    m_counts = m_base;
    m_strayQuoteLines = m_baseStray;
    m_cutLines = m_baseCut;
    showCounters();
    panProgress->show();
    cxSTOP->show();
    cxImportAnother->hide();
    cxDone->hide();
    m_halted = false;
    importing::Importer& importer = *m_importer;
    importer.setCommitInterval(m_commitEveryMs);
    // Totals are rebuilt as base plus the importer's current counts rather than accumulated, so
    // take can be called repeatedly without counting anything twice.
    auto take = [&] {
        m_counts = m_base;
        m_counts += importer.counts();
        m_strayQuoteLines = m_baseStray + importer.strayQuoteLines();
        m_cutLines = m_baseCut + importer.cutLines();
    };
    auto progress = [&] {
        // fraction() scaled to thousandths: a fraction of 0.4275 sets the bar to 427, since int()
        // truncates.
        ProgressBar1->setValue(int(importer.fraction() * kProgressSteps));
        take();
        showCounters();
    };
    const auto outcome = importer.run(
        m_configs.currentConfig(),
        [&] {
            progress();
            ui.processEvents();
        },
        [this] { m_program.SetDirty(); });
    // Final counts after run returns, whatever the outcome.
    take();
    switch (outcome) {
    case importing::Importer::Outcome::WriteFailed:
        showCounters();
        m_halted = true;
        // Halted: the window keeps its state until it is closed by its frame.
        cxSTOP->setEnabled(false);
        ui.warning(kWriteError + importer.error());
        break;
    case importing::Importer::Outcome::ReadFailed:
        showCounters();
        ui.warning(kReadError);
        close();
        return outcome;
    case importing::Importer::Outcome::Done:
        // Done forces the bar full, even if the last callback came before the end of the file.
        ProgressBar1->setValue(kProgressSteps);
        [[fallthrough]];
    case importing::Importer::Outcome::Stopped:
        showCounters();
        showEndState();
        break;
    }
    // Set by closeEvent during the run and honoured only now that run has returned. The caller
    // sees Stopped, so an archive walk ends too.
    if (m_closePending) {
        m_closePending = false;
        close();
        return importing::Importer::Outcome::Stopped;
    }
    return outcome;
}

// Acts only while the importer runs. If the forced commit fails, no question is asked and the
// import carries on. Confirming only requests a stop; processData sets the end state once run
// returns.
void TfrmImport::cxSTOPClick() {
    if (!m_importer || !m_importer->running())
        return;
    // The records so far are stored before the question waits for the user.
    if (!m_importer->commitNow())
        return;
    if (platform::Ui::instance().ask(QStringLiteral("Are you sure you want to abandon import?")))
        m_importer->requestStop();
}

void TfrmImport::cxImportAnotherClick() { chooseFile(); }

void TfrmImport::cxDoneClick() { close(); }

void TfrmImport::closeEvent(QCloseEvent* e) {
    if (m_importer && m_importer->running()) {
        // The remaining lines are still imported; the window closes when the loop ends.
        m_closePending = true;
        e->ignore();
        return;
    }
    // Re-enables STOP, which a failed write disabled, so the dialog starts usable the next time it
    // opens.
    cxSTOP->setEnabled(true);
    platform::Dialog::closeEvent(e);
}

// Escape is swallowed while running, so QDialog's default handling cannot dismiss the window
// mid-import; otherwise it passes through.
void TfrmImport::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && m_importer && m_importer->running())
        return;
    QDialog::keyPressEvent(e);
}
