/*
 * A window that runs the Finder over the campaign's sites, looking for key phrases, and shows its
 * counters. prepare must run before the window opens: it loads the phrase file into the box, takes
 * the connection count from the Connection settings, creates a Finder on the campaign database,
 * connects its signals and counts the records. Start freezes the phrases and starts the timer, and
 * each tick hands the Finder fresh settings and starts or resumes the run. The Finder's siteDone
 * and finished signals drive the counters, the progress bar and the end of a run. stopRun and
 * abortRun delegate to the Finder.
 */
#include "TfrmSubmittable.h"

#include "ConnectionSettings.h"
#include "platform/Paths.h"
#include "db/SQLiteTable.h"
#include "platform/Platform.h"
#include "platform/Skin.h"
#include "platform/TextFile.h"
#include "review/Helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The exception message is appended after the line break.
const QString kReadError = QStringLiteral("Error reading from Database - please contact tech support.\r\n");
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");
} // namespace

QString TfrmSubmittable::phraseFilePath() {
    return Finder::phraseFile(platform::configDir());
}

TfrmSubmittable::TfrmSubmittable(Program& program, QWidget* parent)
    : BatchWindow(program, QStringLiteral("Find Submittable Sites"), 5, parent) {
    setObjectName(QStringLiteral("frmSubmittable"));
    setFixedSize(560, 620);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new platform::GradientHeading(tr("Key Phrases to Search For (One Per Line)"), this));
    memKeyText = new QPlainTextEdit(this);
    memKeyText->setObjectName(QStringLiteral("memKeyText"));
    memKeyText->setLineWrapMode(QPlainTextEdit::NoWrap);
    memKeyText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The built-in phrases show until prepare loads the phrase file.
    memKeyText->setPlainText(builtInKeyPhrases().join(QLatin1Char('\n')));
    v->addWidget(memKeyText, 1);
    panStartBar = new QWidget(this);
    auto* sb = new QHBoxLayout(panStartBar);
    sb->setContentsMargins(0, 0, 0, 0);
    cxReset = new QPushButton(tr("Reset"), panStartBar);
    cxStart = new QPushButton(tr("Start"), panStartBar);
    spnConnections = new QSpinBox(panStartBar);
    spnConnections->setObjectName(QStringLiteral("spnConnections"));
    spnConnections->setRange(1, 256);
    // This is only the first value; prepare replaces it with the count from the Connection
    // settings.
    spnConnections->setValue(fetch.connections);
    spnConnections->setToolTip(tr("How many sites are fetched at once (at most 2 from one host)"));
    auto* labConnections = new QLabel(tr("Connections"), panStartBar);
    labConnections->setBuddy(spnConnections);
    sb->addWidget(cxReset);
    sb->addStretch(1);
    sb->addWidget(labConnections);
    sb->addWidget(spnConnections);
    sb->addWidget(cxStart);
    v->addWidget(panStartBar);
    labProcessed = addCounter(tr("Domains Checked"), QStringLiteral("labProcessed"));
    labToBeProcessed = addCounter(tr("Domains to be Checked"), QStringLiteral("labToBeProcessed"));
    labKeyPhraseFound = addCounter(tr("Key Phrase Found"), QStringLiteral("labKeyPhraseFound"));
    labKeyPhraseNotFound = addCounter(tr("Key Phrase Not Found"), QStringLiteral("labKeyPhraseNotFound"));
    labErrors = addCounter(tr("Errors"), QStringLiteral("labErrors"), true);
    v->addWidget(panProgress);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cxDone);
    v->addLayout(bottom);
    // Connected after the initial text is set, so the built-in phrases do not count as an edit,
    // and m_loading keeps loads from the file from counting either.
    connect(memKeyText, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            edited = true;
    });
    connect(cxStart, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxStartClick(); }); });
    connect(cxReset, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxResetClick(); }); });
}

TfrmSubmittable::~TfrmSubmittable() = default;

// Without a finder, a shared all-default FinderCounts is returned, so the counters read zero
// before prepare or after the finder failed to open.
const FinderCounts& TfrmSubmittable::counts() const {
    static const FinderCounts none;
    return m_finder ? m_finder->counts() : none;
}

QStringList TfrmSubmittable::phrases() const {
    return platform::splitLines(memKeyText->toPlainText());
}

void TfrmSubmittable::loadKeyPhrases() {
    const QString path = phraseFilePath();
    // loadPhrases is given the box's current lines and may replace them; the box is rewritten only
    // when the result differs.
    QStringList lines = phrases();
    if (Finder::loadPhrases(path, lines)) {
        if (lines != phrases()) {
            m_loading = true;
            memKeyText->setPlainText(lines.join(QLatin1Char('\n')));
            m_loading = false;
        }
    } else {
        platform::Ui::instance().warning(Finder::loadError(path));
    }
    // Cleared on both success and failure, so after a failed load nothing is saved unless the user
    // edits the box.
    edited = false;
}

void TfrmSubmittable::saveKeyPhrases() {
    // Nothing is written unless the user typed in the box since the last load.
    if (!edited)
        return;
    const QString path = phraseFilePath();
    QString cause;
    if (!Finder::savePhrases(path, phrases(), &cause))
        platform::Ui::instance().warning(Finder::saveError(path, cause));
}

void TfrmSubmittable::showCounters() {
    labProcessed->setText(FormatCount(checked()));
    labToBeProcessed->setText(FormatCount(toBeChecked()));
    labKeyPhraseFound->setText(FormatCount(found()));
    labKeyPhraseNotFound->setText(FormatCount(notFound()));
    labErrors->setText(FormatCount(errors()));
}

bool TfrmSubmittable::CountRecords() {
    try {
        // countRecords may throw ESQLiteException, which becomes a read warning and false, so
        // prepare fails.
        m_finder->countRecords();
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    showCounters();
    return true;
}

bool TfrmSubmittable::prepare() {
    panProgress->show();
    cxSTOP->hide();
    btnContinue->hide();
    cxDone->hide();
    panStartBar->show();
    memKeyText->setEnabled(true);
    loadKeyPhrases();
    {
        // The window's own count starts from the Connection settings.
        FetchSettings s = fetch;
        // The load's result is not checked here; the spin box shows whatever s holds afterwards.
        connection::load(connection::file(platform::appDir()), s);
        spnConnections->setValue(s.connections);
    }
    // The campaign connection is reopened when a campaign is opened: a finder per opening.
    try {
        // Assigning the new Finder destroys the previous one along with its signal connections.
        m_finder = std::make_unique<Finder>(campaignDb());
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    connect(m_finder.get(), &Finder::siteStarted, this,
            [this](const QString& domain) { labURL->setText(domain); });
    connect(m_finder.get(), &Finder::siteDone, this, &TfrmSubmittable::siteDone);
    // runEnded may close the window, so it runs guarded, like the button handlers.
    connect(m_finder.get(), &Finder::finished, this,
            [this](Finder::Outcome o) { platform::guarded([this, o] { runEnded(o); }); });
    if (!CountRecords())
        return false;
    // Start is offered only when there is something to check.
    cxStart->setVisible(toBeChecked() > 0);
    ProgressBar1->hide();
    labURL->show();
    labURL->clear();
    m_running = false;
    m_stopped = false;
    m_started = false;
    return true;
}

void TfrmSubmittable::cxStartClick() {
    // The program is marked modified as soon as a run starts.
    m_program.SetDirty();
    panStartBar->hide();
    // The range is fixed at the number still to check when Start is pressed; siteDone shows how
    // many of those are done: 120 at start with 45 still left shows 75.
    ProgressBar1->setRange(0, int(toBeChecked()));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    cxSTOP->show();
    memKeyText->setEnabled(false);
    // The phrases are taken once, so the run uses the same list from first site to last.
    m_runPhrases = phrases();
    m_running = true;
    m_stopped = false;
    m_started = false;
    // The run itself begins on the timer's tick, not here.
    timNextSite->start();
}

void TfrmSubmittable::cxResetClick() {
    if (!platform::Ui::instance().ask(QStringLiteral("Are you sure that you want to Reset all records?")))
        return;
    try {
        m_finder->resetRecords();
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kWriteError + e.message());
        return;
    }
    showCounters();
    // Every record can be checked again.
    cxStart->setVisible(toBeChecked() > 0);
}

void TfrmSubmittable::timNextSiteTimer() {
    // Stopped at once, so each start of the timer yields a single tick.
    timNextSite->stop();
    // A tick after STOP, or before Start, does nothing.
    if (m_stopped || !m_running)
        return;
    // The settings are read again on each tick, so Connection changes made between STOP and
    // CONTINUE apply; the window's spin box always overrides the connection count.
    FetchSettings settings = fetch;
    connection::load(connection::file(platform::appDir()), settings);
    settings.connections = spnConnections->value();
    m_finder->setSettings(settings);
    // The first tick starts the run with the frozen phrases; later ticks resume it without
    // starting over.
    if (!m_started) {
        m_started = true;
        m_finder->start(m_runPhrases);
    } else {
        m_finder->resume();
    }
}

void TfrmSubmittable::siteDone() {
    // The remaining count is clamped at 0 so the value never exceeds the maximum.
    ProgressBar1->setValue(ProgressBar1->maximum() - int(std::max<qint64>(0, toBeChecked())));
    showCounters();
}

void TfrmSubmittable::runEnded(Finder::Outcome outcome) {
    switch (outcome) {
    case Finder::Outcome::Finished:
        showCounters();
        finish();
        // The all-failed warning comes after finish(), on top of the normal end of the run.
        if (m_finder->allFailed())
            platform::Ui::instance().warning(Finder::allFailedMessage());
        break;
    case Finder::Outcome::Stopped:
        showCounters();
        break;
    case Finder::Outcome::ReadFailed:
    // A database failure ends the window after the warning; a stopped run keeps it open for
    // CONTINUE.
    case Finder::Outcome::WriteFailed:
        platform::Ui::instance().warning(m_finder->failure());
        close();
        break;
    }
}

void TfrmSubmittable::stopRun() {
    // stopRun pauses the run through the finder's stop; abortRun interrupts it instead.
    if (m_finder)
        m_finder->stop();
}

void TfrmSubmittable::abortRun() {
    // What is in hand is written before the window goes; a write that fails is told.
    if (m_finder && !m_finder->interrupt())
        platform::Ui::instance().warning(m_finder->failure());
}
