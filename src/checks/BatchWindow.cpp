/*
 * Builds the shared frame of a batch check: a large label over a progress bar, a grid of counters
 * that subclasses add with addCounter(), and STOP, CONTINUE and Done buttons. The single-shot
 * timer calls the subclass's timNextSiteTimer() once per start. STOP stops the timer and calls
 * stopRun(), CONTINUE starts it again, and closing the window stops it and calls abortRun().
 * finish() marks the run over and leaves only Done visible.
 */
#include "BatchWindow.h"

#include "db/SQLiteTable.h"
#include "platform/Platform.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

BatchWindow::BatchWindow(Program& program, const QString& caption, int intervalMs, QWidget* parent)
    : platform::Dialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_program(program) {
    setWindowTitle(caption);
    setModal(true);
    panProgress = new QWidget(this);
    m_progressLayout = new QVBoxLayout(panProgress);
    labURL = new QLabel(panProgress);
    labURL->setObjectName(QStringLiteral("labURL"));
    labURL->setAlignment(Qt::AlignCenter);
    QFont big = labURL->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 6);
    labURL->setFont(big);
    m_progressLayout->addWidget(labURL);
    ProgressBar1 = new QProgressBar(panProgress);
    ProgressBar1->setTextVisible(false);
    m_progressLayout->addWidget(ProgressBar1);
    auto* row = new QHBoxLayout;
    m_counters = new QGridLayout;
    row->addLayout(m_counters);
    row->addStretch(1);
    auto* buttons = new QVBoxLayout;
    cxSTOP = new QPushButton(tr("STOP"), panProgress);
    cxSTOP->setMinimumSize(110, 40);
    cxSTOP->setStyleSheet(QStringLiteral("QPushButton{background:#8c1c1c;color:white;font-weight:bold;}"));
    btnContinue = new QPushButton(tr("CONTINUE"), panProgress);
    btnContinue->setMinimumSize(110, 40);
    buttons->addWidget(cxSTOP);
    buttons->addWidget(btnContinue);
    buttons->addStretch(1);
    row->addLayout(buttons);
    m_progressLayout->addLayout(row);
    cxDone = new QPushButton(tr("Done"), this);
    cxDone->setMinimumWidth(90);
    timNextSite = new QTimer(this);
    timNextSite->setInterval(intervalMs);
    // Single-shot, so each tick handles one site, and another tick comes only when something
    // starts the timer again.
    timNextSite->setSingleShot(true);
    connect(timNextSite, &QTimer::timeout, this, [this] { platform::guarded([this] { timNextSiteTimer(); }); });
    connect(cxSTOP, &QPushButton::clicked, this, &BatchWindow::cxSTOPClick);
    connect(btnContinue, &QPushButton::clicked, this, &BatchWindow::btnContinueClick);
    connect(cxDone, &QPushButton::clicked, this, &BatchWindow::doneClick);
}

QLabel* BatchWindow::addCounter(const QString& caption, const QString& objectName, bool red) {
    // Each counter takes the next grid row, with the number right-aligned in column 0 and its
    // caption in column 1.
    const int row = m_counters->rowCount();
    auto* n = new QLabel(QStringLiteral("0"), panProgress);
    n->setObjectName(objectName);
    QFont f = n->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    n->setFont(f);
    n->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    n->setMinimumWidth(120);
    auto* c = new QLabel(caption, panProgress);
    if (red) {
        n->setStyleSheet(QStringLiteral("color:#ff5050;"));
        c->setStyleSheet(QStringLiteral("color:#ff5050;"));
    }
    m_counters->addWidget(n, row, 0);
    m_counters->addWidget(c, row, 1);
    return n;
}

void BatchWindow::cxSTOPClick() {
    // The timer stops before stopRun(), so no tick can begin another site once STOP is pressed.
    timNextSite->stop();
    m_stopped = true;
    cxSTOP->hide();
    btnContinue->show();
    cxDone->show();
    stopRun();
}

void BatchWindow::btnContinueClick() {
    m_stopped = false;
    cxSTOP->show();
    btnContinue->hide();
    cxDone->hide();
    // CONTINUE waits one full interval before the next site rather than resuming at once.
    timNextSite->start();
}

void BatchWindow::finish() {
    m_running = false;
    cxDone->show();
    cxSTOP->hide();
    btnContinue->hide();
}

void BatchWindow::closeEvent(QCloseEvent* e) {
    // Closing the window ends the run; sites still being fetched stay unchecked.
    timNextSite->stop();
    // abortRun() runs before the flags are cleared, so the subclass still sees the run's state
    // while it tears it down.
    abortRun();
    m_stopped = true;
    m_running = false;
    platform::Dialog::closeEvent(e);
}

TSQLiteDatabase* BatchWindow::campaignDb() const {
    TSQLiteDatabase* d = m_program.campaignDb();
    // Throwing the database exception lets callers handle a closed campaign on the same path as a
    // failed query.
    if (!d)
        throw ESQLiteException(QStringLiteral("No campaign is open"));
    return d;
}

qint64 BatchWindow::countOf(const QString& sql) const {
    // Reads the field named "id" from the query's result, so the count must be selected under that
    // name, for example "SELECT COUNT(*) AS id ...".
    return campaignDb()->RunQuery(sql)->FieldInteger(QStringLiteral("id"));
}
