/*
 * Drives the rank lookup window over one campaign. start() uses the loaded rank list when there is
 * one, otherwise the ranking service, and arms the timer whose ticks advance the run. With a list,
 * each tick runs one RankListLookup step on m_listPool and hands a ListStep back to the window
 * thread through a queued call. With the service, a tick starts or resumes RankLookup, whose
 * signals update the counters and whose outcome decides what the window shows. m_step marks the
 * single step under way.
 */
#include "TfrmAlexa.h"

#include "ConnectionSettings.h"
#include "platform/Paths.h"
#include "db/SQLiteTable.h"
#include "platform/Platform.h"
#include "review/Helpers.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kReadError = QStringLiteral("Error reading from Database - please contact tech support.\r\n");
} // namespace

TfrmAlexa::TfrmAlexa(Program& program, QWidget* parent) : BatchWindow(program, QStringLiteral("Lookup Alexa Rank"), 50, parent) {
    setObjectName(QStringLiteral("frmAlexa"));
    setFixedSize(520, 270);
    labProcessed = addCounter(tr("Domains Checked"), QStringLiteral("labProcessed"));
    labToBeProcessed = addCounter(tr("Domains to be Checked"), QStringLiteral("labToBeProcessed"));
    memAlexaXML = new QPlainTextEdit(this);
    memAlexaXML->hide();
    auto* v = new QVBoxLayout(this);
    v->addWidget(panProgress);
    v->addStretch(1);
    auto* panOK = new QHBoxLayout;
    panOK->addStretch(1);
    panOK->addWidget(cxDone);
    v->addLayout(panOK);
}

// Results of one list step, copied on the pool thread so the window never reads the RankListLookup
// directly; taken makes sure they are applied at most once.
struct TfrmAlexa::ListStep {
    RankListLookup::Step step = RankListLookup::Step::More;
    qint64 checked = 0, toBeChecked = 0;
    QString domain, failure;
    bool taken = false;
};

// A step on the pool still uses m_list and posts back to this window, so both must outlive it.
TfrmAlexa::~TfrmAlexa() {
    m_listPool.waitForDone();
}

void TfrmAlexa::showCounters() {
    labProcessed->setText(FormatCount(checked()));
    labToBeProcessed->setText(FormatCount(toBeChecked()));
}

// The list's counters are copied into the window's own list counters, which listStepped later
// updates; the service's counters stay in RankLookup. false only after the read error was shown.
bool TfrmAlexa::CountRecords() {
    try {
        if (m_list) {
            m_list->countRecords();
            m_listChecked = m_list->checked();
            m_listToBeChecked = m_list->toBeChecked();
        } else {
            m_lookup->countRecords();
        }
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    showCounters();
    return true;
}

bool TfrmAlexa::start() {
    panProgress->show();
    cxSTOP->show();
    btnContinue->hide();
    cxDone->hide();
    labURL->clear();
    // The campaign connection is reopened when a campaign is opened: a lookup per run.
    m_listPool.waitForDone();
    m_step.reset();
    m_list.reset();
    try {
        m_lookup = std::make_unique<RankLookup>(campaignDb());
        const QString dataDir = platform::dataDir();
        QString listError;
        // listError decides first: a non-empty error ends start with a warning, whatever loaded
        // says.
        const bool listLoaded = ranklist::info(dataDir, &listError).loaded;
        if (!listError.isEmpty()) {
            // A damaged list is told, not passed over for the service.
            platform::Ui::instance().warning(kReadError + listError);
            return false;
        }
        if (listLoaded) {
            m_list = std::make_unique<RankListLookup>(campaignDb(), dataDir);
            if (!m_list->open()) {
                platform::Ui::instance().warning(m_list->failure());
                // Dropped so that CountRecords and later ticks do not use a list that failed to
                // open.
                m_list.reset();
                return false;
            }
        } else if (QFileInfo::exists(ranklist::serviceFile(platform::configDir()))) {
            serviceAddress = ranklist::serviceAddress(platform::configDir());
        }
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    // A list answers at once: ticks follow each other without the service's pause.
    timNextSite->setInterval(m_list ? 0 : 50);
    connect(m_lookup.get(), &RankLookup::siteStarted, this,
            [this](const QString& domain) { labURL->setText(domain); });
    // Each written site moves the bar by one and puts the raw answer into the hidden memo.
    connect(m_lookup.get(), &RankLookup::siteDone, this, [this] {
        memAlexaXML->setPlainText(m_lookup->lastAnswer());
        showCounters();
        ProgressBar1->setValue(ProgressBar1->value() + 1);
    });
    connect(m_lookup.get(), &RankLookup::finished, this,
            [this](RankLookup::Outcome o) { platform::guarded([this, o] { runEnded(o); }); });
    if (!CountRecords())
        return false;
    // With 0 unchecked records, start ends here, before the campaign is marked dirty.
    if (toBeChecked() < 1) {
        platform::Ui::instance().warning(QStringLiteral("All Sites Already Checked"));
        return false;
    }
    m_program.SetDirty();
    ProgressBar1->setRange(0, int(toBeChecked()));
    ProgressBar1->setValue(0);
    m_running = true;
    m_stopped = false;
    // The first service tick calls start(); later ticks call resume(), which keeps the counters
    // and asks a site that halted the run again.
    m_started = false;
    timNextSite->start();
    return true;
}

void TfrmAlexa::timNextSiteTimer() {
    // Ticks are one-shot: the timer stays off until something starts it again, such as listStepped
    // after a step that was not the last.
    timNextSite->stop();
    if (m_stopped || !m_running)
        return;
    if (m_list)
        return listTick();
    m_lookup->setService(serviceAddress);
    // user begins as fetch and takes whatever the connection file holds, reloaded on each tick;
    // forRanking then derives the ranking settings from both.
    FetchSettings user = fetch;
    connection::load(connection::file(platform::appDir()), user);
    m_lookup->setSettings(connection::forRanking(user, fetch));
    if (!m_started) {
        m_started = true;
        m_lookup->start();
    } else {
        m_lookup->resume();
    }
}

void TfrmAlexa::listTick() {
    if (m_step)
        return; // CONTINUE while the last step is still under way: it starts the next one itself
    auto step = std::make_shared<ListStep>();
    m_step = step;
    RankListLookup* list = m_list.get();
    // list stays valid for the whole task, because m_list is replaced only after waitForDone.
    m_listPool.start([this, list, step] {
        step->step = list->step(kListTickMs);
        step->checked = list->checked();
        step->toBeChecked = list->toBeChecked();
        step->domain = list->lastDomain();
        step->failure = list->failure();
        QMetaObject::invokeMethod(
            this, [this, step] { platform::guarded([this, step] { listStepped(step, false); }); },
            Qt::QueuedConnection);
    });
}

void TfrmAlexa::listStepped(std::shared_ptr<ListStep> step, bool closing) {
    // A step that abortRun already took arrives later with taken set, and a step from an earlier
    // run no longer matches m_step; both are ignored.
    if (step->taken || step != m_step)
        return;
    step->taken = true;
    m_step.reset();
    const qint64 before = m_listChecked;
    m_listChecked = step->checked;
    m_listToBeChecked = step->toBeChecked;
    if (step->step == RankListLookup::Step::Failed) {
        platform::Ui::instance().warning(step->failure);
        if (!closing)
            close();
        return;
    }
    // While closing, only the counters are kept; no widget is updated and no further step starts.
    if (closing)
        return;
    labURL->setText(step->domain);
    showCounters();
    // The bar moves by what this step checked, for example 120 before and 184 after moves it by
    // 64, clamped to the bar's maximum.
    ProgressBar1->setValue(int(std::min<qint64>(ProgressBar1->maximum(), ProgressBar1->value() + m_listChecked - before)));
    if (step->step == RankListLookup::Step::Finished)
        finish();
    else if (!m_stopped)
        timNextSite->start();
}

void TfrmAlexa::runEnded(RankLookup::Outcome outcome) {
    auto& ui = platform::Ui::instance();
    switch (outcome) {
    case RankLookup::Outcome::Finished:
        showCounters();
        finish();
        break;
    case RankLookup::Outcome::Stopped:
        showCounters();
        break;
    case RankLookup::Outcome::NotANumber:
        // The application's error box; the run halts with the window open and "STOP" showing,
        // and "STOP" then "CONTINUE" asks for the same site again.
        showCounters();
        ui.error(m_lookup->failure());
        break;
    // The service stays to be asked another time; the failure is shown as information and the
    // window closes.
    case RankLookup::Outcome::RequestFailed:
        ui.information(m_lookup->failure());
        close();
        break;
    case RankLookup::Outcome::ReadFailed:
    case RankLookup::Outcome::ParseFailed:
    case RankLookup::Outcome::WriteFailed:
        ui.warning(m_lookup->failure());
        close();
        break;
    }
}

// Only the service run is told here; its requests under way still finish and are written.
void TfrmAlexa::stopRun() {
    if (m_lookup)
        m_lookup->stop();
}

void TfrmAlexa::abortRun() {
    auto& ui = platform::Ui::instance();
    // A step of the list under way ends before the window goes (the connection is the campaign's),
    // and the ranks in hand are written: a write that fails is told.
    if (m_step) {
        m_listPool.waitForDone();
        listStepped(std::shared_ptr<ListStep>(m_step), true);
    }
    // interrupt writes the ranks in hand; false means a write failed, so its failure text is
    // shown. A list run has nothing left to write at this point.
    if (m_lookup && !m_list && !m_lookup->interrupt())
        ui.warning(m_lookup->failure());
}
