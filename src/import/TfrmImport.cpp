#include "TfrmImport.h"

#include "CsvReader.h"
#include "Domains.h"
#include "app/Forms.h"
#include "app/TfrmMain.h"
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

TSQLiteDatabase* campaignDb() {
    TSQLiteDatabase* d = forms().frmMain ? forms().frmMain->campaignDb() : nullptr;
    if (!d)
        throw ESQLiteException(QStringLiteral("No campaign is open"));
    return d;
}

QString keyOf(const QString& domain) { return domain.toLower(); }

// Events are handled this often while rows are imported.
constexpr qint64 kEventsEveryMs = 40;
// The progress bar counts thousandths of the file's bytes.
constexpr int kProgressSteps = 1000;
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");
const QString kReadError =
    QStringLiteral("Error Reading File - please ensure it is not open in another application (e.g. Excel)");

} // namespace

TfrmImport::TfrmImport(QWidget* parent) : platform::Dialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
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
    labStrayQuotesCaption = qobject_cast<QLabel*>(grid->itemAtPosition(3, 1)->widget());
    labStrayQuotes->hide();
    labStrayQuotesCaption->hide();
    counters->addLayout(grid);
    counters->addStretch(1);
    cxSTOP = new QPushButton(tr("STOP"), panProgress);
    cxSTOP->setMinimumSize(100, 44);
    cxSTOP->setStyleSheet(QStringLiteral("QPushButton{background:#8c1c1c;color:white;font-weight:bold;}"));
    counters->addWidget(cxSTOP);
    pv->addLayout(counters);
    v->addWidget(panProgress);
    v->addStretch(1);
    auto* end = new QHBoxLayout;
    end->addStretch(1);
    cxImportAnother = new QPushButton(tr("Import Another"), this);
    cxDone = new QPushButton(tr("Done"), this);
    end->addWidget(cxImportAnother);
    end->addWidget(cxDone);
    v->addLayout(end);
    connect(cxSTOP, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxSTOPClick(); }); });
    connect(cxImportAnother, &QPushButton::clicked, this,
            [this] { platform::guarded([this] { cxImportAnotherClick(); }); });
    connect(cxDone, &QPushButton::clicked, this, [this] { cxDoneClick(); });
    panProgress->hide();
    cxImportAnother->hide();
    cxDone->hide();
}

void TfrmImport::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    panProgress->hide();
    cxImportAnother->hide();
    cxDone->hide();
    // Once drawn, the window loads what the campaign holds and asks for a file.
    QTimer::singleShot(10, this, [this] { platform::guarded([this] { FormShowTimer(); }); });
}

void TfrmImport::FormShowTimer() {
    if (!isVisible())
        return;
    if (loadKnownDomains())
        chooseFile();
}

bool TfrmImport::loadKnownDomains() {
    m_known.clear();
    auto& ui = platform::Ui::instance();
    ui.setBusyCursor(true);
    try {
        auto t = campaignDb()->RunQuery(QStringLiteral("SELECT SourceDomain FROM links"));
        m_known.reserve(t->RowCount());
        for (int r = 0; r < t->RowCount(); ++r)
            m_known.insert(keyOf(t->value(r, 0).toString()));
    } catch (const ESQLiteException& e) {
        ui.setBusyCursor(false);
        ui.warning(QStringLiteral("Error reading from Database - please contact tech support.\r\n") + e.message());
        close();
        return false;
    }
    ui.setBusyCursor(false);
    return true;
}

bool TfrmImport::isKnown(const QString& domain) const { return m_known.contains(keyOf(domain)); }

void TfrmImport::chooseFile() {
    panProgress->hide();
    cxImportAnother->hide();
    cxDone->hide();
    const QString path =
        platform::Ui::instance().openFileName(this, tr("Import Backlinks"), QStringLiteral("CSV Files|*.csv"),
                                              QStringLiteral(".csv"));
    if (path.isEmpty()) {
        close();
        return;
    }
    importData(path);
}

void TfrmImport::resetCounters() {
    m_processed = m_duplicates = m_new = 0;
    m_strayQuoteLines = 0;
    showCounters();
}

void TfrmImport::showCounters() {
    labProcessed->setText(FormatCount(m_processed));
    labDuplicates->setText(FormatCount(m_duplicates));
    labNew->setText(FormatCount(m_new));
    labStrayQuotes->setText(FormatCount(m_strayQuoteLines));
    labStrayQuotes->setVisible(m_strayQuoteLines > 0);
    labStrayQuotesCaption->setVisible(m_strayQuoteLines > 0);
}

void TfrmImport::showEndState() {
    panProgress->show();
    cxSTOP->hide();
    cxImportAnother->show();
    cxDone->show();
}

void TfrmImport::importData(const QString& path) {
    auto& ui = platform::Ui::instance();
    for (;;) {
        labFile->setText(path);
        labConfig->clear();
        m_records.reset();
        m_bytes.reset();
        m_file = std::make_unique<QFile>(path);
        if (!m_file->open(QIODevice::ReadOnly)) {
            ui.warning(kReadError);
            close();
            return;
        }
        m_bytes = std::make_unique<ReportReader>(*m_file);
        m_records = std::make_unique<CsvRecords>(*m_bytes);
        QString firstLine;
        const bool any = m_records->readHeader(firstLine);
        if (m_bytes->failed()) {
            ui.warning(kReadError);
            close();
            return;
        }
        if (!any) {
            ui.warning(QStringLiteral("File is empty, please try another"));
            resetCounters();
            showEndState();
            return;
        }
        const QString header = trimControl(firstLine);
        if (header.isEmpty()) {
            ui.warning(QStringLiteral("File Header is empty, please try another"));
            resetCounters();
            showEndState();
            return;
        }
        // A failure of the lookup itself goes to the general error box.
        if (forms().frmImportConfig->LookupType(header)) {
            labConfig->setText(forms().frmImportConfig->currentConfig().name);
            processData();
            if (m_file)
                m_file->close();
            return;
        }
        if (!ui.ask(QStringLiteral("Unable to identify file type, configure?"))) {
            resetCounters();
            showEndState();
            return;
        }
        forms().frmImportConfig->openForImport(header);
        resetCounters();
        showEndState();
        if (!isVisible())
            return;
    }
}

QString TfrmImport::ReadValue(int column) const {
    if (column < 0 || column > 51 || !m_records)
        return QString();
    return m_records->field(column);
}

bool TfrmImport::commitPoint(QString& error) {
    TSQLiteDatabase* db = forms().frmMain ? forms().frmMain->campaignDb() : nullptr;
    if (db && db->InTransaction()) {
        try {
            db->Commit();
        } catch (const ESQLiteException& e) {
            error = e.message();
            return false;
        }
    }
    m_committed = {m_processed, m_duplicates, m_new};
    m_uncommitted.clear();
    return true;
}

void TfrmImport::haltOnWriteError(const QString& error, bool keepOpenWork) {
    TSQLiteDatabase* db = forms().frmMain ? forms().frmMain->campaignDb() : nullptr;
    // A failed statement may have taken its whole transaction with it (a full disk does); what the
    // counters show must be what the campaign holds.
    bool kept = false;
    if (db && db->InTransaction()) {
        if (keepOpenWork) {
            QString ignored;
            kept = commitPoint(ignored);
        }
        if (!kept && db->InTransaction()) {
            try {
                db->Rollback();
            } catch (const ESQLiteException&) {
                // Nothing more can be undone; the count below tells what is stored.
            }
        }
    }
    if (!kept) {
        for (const QString& d : std::as_const(m_uncommitted))
            m_known.remove(keyOf(d));
        m_uncommitted.clear();
        m_processed = m_committed.processed;
        m_duplicates = m_committed.duplicates;
        m_new = m_committed.added;
    }
    if (db) {
        try {
            auto t = db->RunQuery(QStringLiteral("SELECT COUNT(*) AS n FROM links WHERE ID > ?"),
                                  {m_lastIdBefore});
            const qint64 stored = t->FieldInteger(QStringLiteral("n"));
            if (stored != m_new) {
                m_duplicates = qMax<qint64>(0, m_processed - stored);
                m_new = stored;
            }
        } catch (const ESQLiteException&) {
            // The counters stay as the last commit left them.
        }
    }
    showCounters();
    m_halted = true;
    // Halted: the window keeps its state until it is closed by its frame.
    cxSTOP->setEnabled(false);
    platform::Ui::instance().warning(kWriteError + error);
}

void TfrmImport::processData() {
    auto& ui = platform::Ui::instance();
    const qint64 size = qMax<qint64>(1, m_file->size());
    ProgressBar1->setRange(0, kProgressSteps);
    ProgressBar1->setValue(0);
    resetCounters();
    panProgress->show();
    cxSTOP->show();
    cxImportAnother->hide();
    cxDone->hide();
    m_stop = false;
    m_halted = false;
    m_failedCommit.clear();
    m_committed = {};
    m_uncommitted.clear();
    m_running = true;

    const ImportConfig cfg = forms().frmImportConfig->currentConfig();
    TSQLiteDatabase* db = nullptr;
    std::unique_ptr<TSQLiteDatabase::Prepared> insert;
    try {
        db = campaignDb();
        auto t = db->RunQuery(QStringLiteral("SELECT IFNULL(MAX(ID), 0) AS id FROM links"));
        m_lastIdBefore = t->FieldInteger(QStringLiteral("id"));
        insert = std::make_unique<TSQLiteDatabase::Prepared>(
            *db, QStringLiteral("INSERT INTO links (DateLinkFound,SourceURL,SourceDomain,DestinationURL,AnchorText,"
                                "LinkAge,FlagMetaNoFollow,FlagMetaNoIndex,FlagRelNoFollow,FlagRefNoReferrer,Category,"
                                "Notes,LiveURL,Alexa,Backlinks,Reach,Delta,Description,FoundKeyText) VALUES "
                                "(?,?,?,?,?,?,?,?,?,?,1,\"\",\"\",50000001,-1,\"\",\"\",\"\",-1)"));
    } catch (const ESQLiteException& e) {
        m_running = false;
        ui.warning(kWriteError + e.message());
        return;
    }

    auto progress = [&] {
        ProgressBar1->setValue(int(m_bytes->bytesRead() * kProgressSteps / qMax(size, m_bytes->bytesRead())));
        m_strayQuoteLines = m_records->strayQuoteLines();
        showCounters();
    };
    QElapsedTimer sinceEvents, sinceCommit;
    sinceEvents.start();
    sinceCommit.start();
    QString failure;
    bool keepOpenWork = false;
    SqlParams values(10);
    while (failure.isEmpty() && m_records->next()) {
        const QString sourceUrl = LowerAscii(ReadValue(cfg.cols[1]));
        QString domain = LowerAscii(ReadValue(cfg.cols[2]));
        if (domain.isEmpty())
            domain = ExtractDomain(sourceUrl);
        if (domain.isEmpty() || isKnown(domain) || isKnown(CheckWWWVariations(domain))) {
            ++m_duplicates;
        } else {
            for (int i = 0; i < 10; ++i)
                values[size_t(i)] = i == 1 ? sourceUrl : i == 2 ? domain : LowerAscii(ReadValue(cfg.cols[i]));
            try {
                db->BeginTransaction();
                insert->run(values);
            } catch (const ESQLiteException& e) {
                // What was stored before this line stays in the campaign, if the failure left it.
                failure = e.message();
                keepOpenWork = true;
                break;
            }
            m_known.insert(keyOf(domain));
            m_uncommitted << domain;
            forms().frmMain->SetDirty();
            ++m_new;
        }
        ++m_processed;
        if (sinceCommit.elapsed() >= m_commitEveryMs) {
            if (!commitPoint(failure))
                break;
            sinceCommit.restart();
        }
        if (sinceEvents.elapsed() >= kEventsEveryMs) {
            progress();
            ui.processEvents();
            sinceEvents.restart();
            if (!m_failedCommit.isEmpty()) {
                failure = m_failedCommit;
                break;
            }
        }
        if (m_stop)
            break;
    }
    insert.reset();
    if (failure.isEmpty())
        commitPoint(failure);
    m_running = false;
    m_strayQuoteLines = m_records->strayQuoteLines();
    if (!failure.isEmpty()) {
        haltOnWriteError(failure, keepOpenWork);
        if (m_closePending) {
            m_closePending = false;
            close();
        }
        return;
    }
    if (m_bytes->failed()) {
        showCounters();
        ui.warning(kReadError);
        close();
        return;
    }
    if (!m_stop)
        ProgressBar1->setValue(kProgressSteps);
    showCounters();
    showEndState();
    if (m_closePending) {
        m_closePending = false;
        close();
    }
}

void TfrmImport::cxSTOPClick() {
    if (!m_running)
        return;
    // The records so far are stored before the question waits for the user.
    if (!commitPoint(m_failedCommit))
        return;
    if (platform::Ui::instance().ask(QStringLiteral("Are you sure you want to abandon import?")))
        m_stop = true;
}

void TfrmImport::cxImportAnotherClick() { chooseFile(); }

void TfrmImport::cxDoneClick() { close(); }

void TfrmImport::closeEvent(QCloseEvent* e) {
    if (m_running) {
        // The remaining lines are still imported; the window closes when the loop ends.
        m_closePending = true;
        e->ignore();
        return;
    }
    cxSTOP->setEnabled(true);
    platform::Dialog::closeEvent(e);
}

void TfrmImport::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && m_running)
        return;
    QDialog::keyPressEvent(e);
}
