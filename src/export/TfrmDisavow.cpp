/*
 * Dialog that builds a disavow file from the ticked categories. prepare fills the category list
 * from the management database with "Spammy" ticked. countSites then queries the campaign for the
 * sorted site entries, keeps them in m_sites and shows their count, and each tick change recounts.
 * cxExportClick writes those same m_sites, so the file holds the sites counted. If the chosen file
 * exists, it asks whether to merge or replace before calling buildDisavow and writeFileSafely. A
 * database read failure warns, and a failed recount closes the window.
 */
#include "TfrmDisavow.h"

#include "Disavow.h"
#include "db/SQLiteTable.h"
#include "platform/Icons.h"
#include "platform/Platform.h"
#include "platform/SafeFile.h"
#include "platform/Skin.h"
#include "reference/CategoryTicks.h"
#include "review/TextRules.h"

#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kReadError = QStringLiteral("Error Reading from Database - please contact tech support.\r\n");

} // namespace

// campaignName is called only when a file is built, so the heading carries the name as it is at
// export time.
TfrmDisavow::TfrmDisavow(Program& program, std::function<QString()> campaignName, QWidget* parent)
    : platform::Dialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_program(program), m_campaignName(std::move(campaignName)) {
    setObjectName(QStringLiteral("frmDisavow"));
    setWindowTitle(QStringLiteral("Export Disavow File"));
    setModal(true);
    setFixedSize(560, 420);
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new platform::GradientHeading(tr("Filter"), this));
    chkCategories = new QListWidget(this);
    chkCategories->setObjectName(QStringLiteral("chkCategories"));
    left->addWidget(chkCategories, 1);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* count = new QHBoxLayout;
    labMatching = new QLabel(QStringLiteral("0"), this);
    labMatching->setObjectName(QStringLiteral("labMatching"));
    labMatching->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = labMatching->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 10);
    labMatching->setFont(big);
    count->addWidget(labMatching, 1);
    count->addWidget(new QLabel(tr("Sites to Disavow"), this));
    right->addLayout(count);
    auto* note = new QLabel(tr("One line per site (its registrable domain). Choosing an existing file "
                               "offers to add only the sites it does not list yet."),
                            this);
    note->setWordWrap(true);
    right->addWidget(note);
    right->addStretch(1);
    cxExport = new QPushButton(platform::themeIcon(QStringLiteral("document-export")), tr("Export"), this);
    cxExport->setObjectName(QStringLiteral("cxExport"));
    cxExport->setIconSize(QSize(40, 40));
    cxExport->setMinimumSize(140, 90);
    right->addWidget(cxExport, 0, Qt::AlignCenter);
    right->addStretch(1);
    cxDone = new QPushButton(tr("Done"), this);
    right->addWidget(cxDone, 0, Qt::AlignRight);
    row->addLayout(right, 1);
    // m_filling is set while prepare fills the list, so the itemChanged signals of filling trigger
    // no query. A failed recount closes the window.
    connect(chkCategories, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            platform::guarded([this] {
                if (!countSites())
                    close();
            });
    });
    connect(cxExport, &QPushButton::clicked, this,
            [this] { platform::guarded([this] { cxExportClick(); }); });
    connect(cxDone, &QPushButton::clicked, this, &QWidget::close);
}

// m_filling is cleared on both the failure and the success path; leaving it set would stop every
// later recount.
bool TfrmDisavow::prepare() {
    m_filling = true;
    m_ids.clear();
    try {
        // The sites a user judged spammy are what a disavow file is for.
        m_ids = reference::fillCategoryTicks(chkCategories, m_program.managementDb(), [](const reference::Category& c) {
            // Case-insensitive, so a category named "spammy" is ticked too.
            return c.name.compare(QLatin1String("Spammy"), Qt::CaseInsensitive) == 0;
        });
    } catch (const ESQLiteException& e) {
        m_filling = false;
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    m_filling = false;
    return countSites();
}

QStringList TfrmDisavow::tickedCategoryIds() const {
    return reference::tickedCategoryIds(chkCategories, m_ids);
}

bool TfrmDisavow::countSites() {
    const QStringList ids = tickedCategoryIds();
    // Cleared before the query, so a failed count leaves nothing for an export to write.
    m_sites.clear();
    try {
        TSQLiteDatabase* db = m_program.campaignDb();
        if (!db)
            throw ESQLiteException(QStringLiteral("No campaign is open"));
        // No category ticked disavows nothing, unlike the export: a whole campaign is never disavowed
        // by accident.
        if (!ids.isEmpty())
            m_sites = exporting::disavowEntries(db, ids);
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    // The label shows the size of m_sites, the same list an export writes.
    labMatching->setText(FormatCount(m_sites.size()));
    return true;
}

void TfrmDisavow::cxExportClick() {
    auto& ui = platform::Ui::instance();
    // Tests the stored entries rather than the label's text.
    if (m_sites.isEmpty()) {
        ui.warning(QStringLiteral("No matching records!"));
        return;
    }
    const QString path = ui.saveFileName(this, QStringLiteral("Export Disavow File"),
                                         QStringLiteral("Text File|*.txt"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    QByteArray existing;
    bool merge = false;
    // Yes merges, No replaces the file, Cancel abandons the export.
    if (QFileInfo::exists(path)) {
        const platform::Answer a = ui.askYesNoCancel(
            path + QStringLiteral(" exists.\r\nKeep every line of it and add only the sites it does not list "
                                  "yet?\r\n(No replaces the file.)"));
        if (a == platform::Answer::Cancel)
            return;
        merge = a == platform::Answer::Yes;
        QString reason;
        // Only a merge reads the file; if the read fails, nothing is written.
        if (merge && !exporting::readDisavow(path, &existing, &reason)) {
            ui.warning(QStringLiteral("Unable to read the disavow file to merge.\r\n") + reason);
            return;
        }
    }
    const exporting::DisavowFile file =
        exporting::buildDisavow(m_sites, m_campaignName(), QDate::currentDate(), merge ? &existing : nullptr);
    // An over-limit file is refused before any write, so an existing file stays as it was.
    if (!file.refusal.isEmpty()) {
        ui.warning(file.refusal + QStringLiteral("\r\nNothing was written."));
        return;
    }
    QString reason;
    if (!platform::writeFileSafely(path, file.bytes, &reason)) {
        ui.warning(QStringLiteral("Unable to Write to File - please check File Permissions.\r\n") + reason +
                   QStringLiteral(": ") + path);
        return;
    }
    // A merge reports only the entries it added: 10 sites of which the file already lists 7 gives
    // "3 sites written".
    const int written = merge ? file.added : int(m_sites.size());
    ui.information(FormatCount(written) + (written == 1
                                               ? QStringLiteral(" site written to the disavow file.")
                                               : QStringLiteral(" sites written to the disavow file.")));
}
