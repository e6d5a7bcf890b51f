/*
 * A window that runs a LinkVerifier over the campaign's recorded links and shows how many are
 * live, lost or unverified. prepare receives the campaign and management databases, the ticked
 * filter categories and a callback that marks the program modified; it creates the verifier, shows
 * the stored target site and lets countLinks select and count the links. Start stores the target
 * site, counts again, hands over settings and starts the verifier, while the timer's tick only
 * resumes a stopped run. The verifier's linkDone and finished signals drive the counters, and
 * runEnded decides per outcome. The report exports a CSV from both databases using the current
 * category choice.
 */
#include "TfrmVerifyLinks.h"

#include "ConnectionSettings.h"
#include "platform/Paths.h"
#include "LinkChecks.h"
#include "db/SQLiteTable.h"
#include "platform/Platform.h"
#include "platform/Skin.h"
#include "review/Helpers.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kReadError = QStringLiteral("Error reading from Database - please contact tech support.\r\n");
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");
} // namespace

TfrmVerifyLinks::TfrmVerifyLinks(Program& program, QWidget* parent)
    : BatchWindow(program, QStringLiteral("Verify Live Links"), 5, parent) {
    setObjectName(QStringLiteral("frmVerifyLinks"));
    setFixedSize(560, 600);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new platform::GradientHeading(tr("Live Links to Verify"), this));
    auto* target = new QHBoxLayout;
    auto* labTarget = new QLabel(tr("Target Site"), this);
    txtTargetSite = new QLineEdit(this);
    txtTargetSite->setObjectName(QStringLiteral("txtTargetSite"));
    // The target site applies only to records that have no Anchor URL of their own.
    txtTargetSite->setToolTip(tr("The site your links point to, where a record has no Anchor URL"));
    labTarget->setBuddy(txtTargetSite);
    target->addWidget(labTarget);
    target->addWidget(txtTargetSite, 1);
    v->addLayout(target);
    chkTickedOnly = new QCheckBox(tr("Only the ticked categories of the filter"), this);
    chkTickedOnly->setObjectName(QStringLiteral("chkTickedOnly"));
    v->addWidget(chkTickedOnly);
    panStartBar = new QWidget(this);
    auto* sb = new QHBoxLayout(panStartBar);
    sb->setContentsMargins(0, 0, 0, 0);
    spnConnections = new QSpinBox(panStartBar);
    spnConnections->setObjectName(QStringLiteral("spnConnections"));
    spnConnections->setRange(1, 256);
    // Only the first value; prepare replaces it with the count from the Connection settings.
    spnConnections->setValue(fetch.connections);
    spnConnections->setToolTip(tr("How many pages are fetched at once (at most 2 from one host)"));
    auto* labConnections = new QLabel(tr("Connections"), panStartBar);
    labConnections->setBuddy(spnConnections);
    cxStart = new QPushButton(tr("Start"), panStartBar);
    cxStart->setObjectName(QStringLiteral("cxStart"));
    sb->addStretch(1);
    sb->addWidget(labConnections);
    sb->addWidget(spnConnections);
    sb->addWidget(cxStart);
    v->addWidget(panStartBar);
    labChecked = addCounter(tr("Links Checked"), QStringLiteral("labChecked"));
    labToBeChecked = addCounter(tr("Links to be Checked"), QStringLiteral("labToBeChecked"));
    labLive = addCounter(tr("Live"), QStringLiteral("labLive"));
    labNofollow = addCounter(tr("Nofollow"), QStringLiteral("labNofollow"));
    labMissing = addCounter(tr("Missing (lost)"), QStringLiteral("labMissing"), true);
    labGone = addCounter(tr("Gone (lost)"), QStringLiteral("labGone"), true);
    labBlocked = addCounter(tr("Blocked (not verified)"), QStringLiteral("labBlocked"));
    labUnreachable = addCounter(tr("Unreachable (not verified)"), QStringLiteral("labUnreachable"));
    v->addWidget(panProgress, 1);
    auto* bottom = new QHBoxLayout;
    cxReport = new QPushButton(tr("Export Link Report"), this);
    cxReport->setObjectName(QStringLiteral("cxReport"));
    bottom->addWidget(cxReport);
    bottom->addStretch(1);
    bottom->addWidget(cxDone);
    v->addLayout(bottom);
    connect(cxStart, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxStartClick(); }); });
    connect(cxReport, &QPushButton::clicked, this,
            [this] { platform::guarded([this] { cxReportClick(); }); });
    // Toggling the box recounts the links at once; countLinks refuses while a run is under way.
    connect(chkTickedOnly, &QCheckBox::toggled, this,
            [this] { platform::guarded([this] { countLinks(); }); });
}

TfrmVerifyLinks::~TfrmVerifyLinks() = default;

const VerifyCounts& TfrmVerifyLinks::counts() const {
    // Without a verifier, a shared all-default VerifyCounts is returned, so every counter reads
    // zero.
    static const VerifyCounts none;
    return m_verifier ? m_verifier->counts() : none;
}

QStringList TfrmVerifyLinks::categories() const {
    // Ticked-only with nothing ticked lists every category, as the main filter does.
    return chkTickedOnly->isChecked() ? m_ticked : QStringList();
}

void TfrmVerifyLinks::showCounters() {
    const VerifyCounts& c = counts();
    labChecked->setText(FormatCount(c.checked));
    // A negative remaining count shows as 0.
    labToBeChecked->setText(FormatCount(std::max<qint64>(0, c.toBeChecked)));
    labLive->setText(FormatCount(c.live));
    labNofollow->setText(FormatCount(c.nofollow));
    labMissing->setText(FormatCount(c.missing));
    labGone->setText(FormatCount(c.gone));
    labBlocked->setText(FormatCount(c.blocked));
    labUnreachable->setText(FormatCount(c.unreachable));
}

bool TfrmVerifyLinks::prepare(TSQLiteDatabase* campaign, TSQLiteDatabase* management,
                              const QStringList& tickedCategories, std::function<void()> markModified) {
    // The database handles and categories are kept for Start, the report and later recounts.
    m_campaign = campaign;
    m_management = management;
    m_ticked = tickedCategories;
    m_markModified = std::move(markModified);
    {
        // The window's own count starts from the Connection settings.
        FetchSettings s = fetch;
        connection::load(connection::file(platform::appDir()), s);
        spnConnections->setValue(s.connections);
    }
    panProgress->show();
    panStartBar->show();
    cxSTOP->hide();
    btnContinue->hide();
    cxDone->hide();
    cxReport->show();
    txtTargetSite->setEnabled(true);
    chkTickedOnly->setEnabled(true);
    ProgressBar1->hide();
    labURL->clear();
    m_running = false;
    m_stopped = false;
    m_started = false;
    // The controls are reset before this check, so the window is left in its start state even when
    // it will not open.
    if (!m_campaign) {
        platform::Ui::instance().warning(kReadError + QStringLiteral("No campaign is open"));
        return false;
    }
    // The campaign connection is reopened when a campaign is opened: a verifier per opening.
    m_verifier = std::make_unique<LinkVerifier>(m_campaign);
    connect(m_verifier.get(), &LinkVerifier::linkStarted, this,
            [this](const QString& url) { labURL->setText(shownText(url)); });
    connect(m_verifier.get(), &LinkVerifier::linkDone, this, &TfrmVerifyLinks::linkDone);
    connect(m_verifier.get(), &LinkVerifier::finished, this,
            [this](LinkVerifier::Outcome o) { platform::guarded([this, o] { runEnded(o); }); });
    try {
        // Reading the stored target site may throw, which becomes a read warning and a refusal to
        // open.
        txtTargetSite->setText(LinkChecks::targetSite(m_campaign));
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    // prepare succeeds only if the first count succeeds.
    return countLinks();
}

bool TfrmVerifyLinks::countLinks() {
    // Returns false without a warning when there is no verifier or a run is under way, so Start
    // then does nothing.
    if (!m_verifier || m_running)
        return false;
    try {
        // select fixes the set of links for the given categories, with an empty list meaning every
        // category, and fills the counts.
        m_verifier->select(categories());
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    showCounters();
    // Start is disabled, not hidden, when there is nothing to check.
    cxStart->setEnabled(counts().toBeChecked > 0);
    return true;
}

void TfrmVerifyLinks::cxStartClick() {
    // The program is marked modified before anything else, even if the start is refused later.
    if (m_markModified)
        m_markModified();
    const QString target = txtTargetSite->text().trimmed();
    try {
        // Kept in the campaign, so that the next opening offers what the user set.
        if (target != LinkChecks::storedTargetSite(m_campaign))
            LinkChecks::storeTargetSite(m_campaign, target);
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kWriteError + e.message());
        return;
    }
    // Counting again just before the start keeps the progress maximum in step with the set the
    // verifier will run.
    if (!countLinks())
        return;
    FetchSettings settings = fetch;
    connection::load(connection::file(platform::appDir()), settings);
    // The settings are read again for each start; the window's spin box overrides the connection
    // count.
    settings.connections = spnConnections->value();
    m_verifier->setSettings(settings);
    if (!m_verifier->start(target))
        return; // the reason follows from the verifier
    // Unlike the finder window, the run starts here, and the tick only resumes it.
    m_running = true;
    m_stopped = false;
    m_started = true;
    panStartBar->hide();
    cxReport->hide();
    txtTargetSite->setEnabled(false);
    chkTickedOnly->setEnabled(false);
    // The bar counts checked links against the count taken at start: 30 checked of 200 shows 30 of
    // 200.
    ProgressBar1->setRange(0, int(counts().toBeChecked));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    cxSTOP->show();
}

void TfrmVerifyLinks::timNextSiteTimer() {
    // CONTINUE: the run goes on with the links it has not checked.
    timNextSite->stop();
    // A tick after STOP or before Start does nothing.
    if (m_stopped || !m_running || !m_verifier)
        return;
    // The report is hidden while links are checked and shown again when the run stops or finishes.
    cxReport->hide();
    m_verifier->resume();
}

void TfrmVerifyLinks::linkDone() {
    ProgressBar1->setValue(int(counts().checked));
    showCounters();
}

void TfrmVerifyLinks::runEnded(LinkVerifier::Outcome outcome) {
    auto& ui = platform::Ui::instance();
    switch (outcome) {
    case LinkVerifier::Outcome::Finished:
        showCounters();
        finish();
        cxReport->show();
        break;
    case LinkVerifier::Outcome::Stopped:
        showCounters();
        cxReport->show();
        break;
    // A missing target site keeps the window open and puts the cursor in the field to fill.
    case LinkVerifier::Outcome::NoTargetSite:
        ui.warning(m_verifier->failure());
        txtTargetSite->setFocus();
        break;
    case LinkVerifier::Outcome::ReadFailed:
    // A database failure ends the window after the warning.
    case LinkVerifier::Outcome::WriteFailed:
        ui.warning(m_verifier->failure());
        close();
        break;
    }
}

void TfrmVerifyLinks::cxReportClick() {
    auto& ui = platform::Ui::instance();
    const QString path = ui.saveFileName(this, QStringLiteral("Export Link Report"),
                                         QStringLiteral("CSV File|*.csv"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // An existing file is overwritten only after the user agrees.
    if (QFileInfo::exists(path) && !ui.ask(QStringLiteral("Overwrite ") + path + QStringLiteral("?")))
        return;
    QString reason;
    try {
        // A false return is a file problem reported with its reason and path; a database exception
        // is reported as a read error.
        if (!LinkChecks::writeReport(m_campaign, m_management, categories(), path, &reason)) {
            ui.warning(QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") +
                       reason + QStringLiteral(": ") + path);
            return;
        }
    } catch (const ESQLiteException& e) {
        ui.warning(kReadError + e.message());
        return;
    }
    ui.information(QStringLiteral("Link report written to ") + path);
}

void TfrmVerifyLinks::stopRun() {
    // stopRun pauses the run through the verifier's stop; abortRun interrupts it instead.
    if (m_verifier)
        m_verifier->stop();
}

void TfrmVerifyLinks::abortRun() {
    // What is in hand is written before the window goes; a write that fails is told.
    if (m_verifier && !m_verifier->interrupt())
        platform::Ui::instance().warning(m_verifier->failure());
}
