/*
 * A modal tool dialog over the rank list kept in the data folder and the ranking service address
 * kept in the config folder. ShowList rereads ranklist::info on every call, so the labels always
 * reflect the files. A load runs ranklist::load synchronously on the GUI thread; its progress
 * callback pumps events so STOP, Escape or a close attempt can set m_stopRequested, which the
 * cancelled callback hands back to the loader. m_loading blocks closing and removal while a load
 * is under way. The service address is written only when the window closes.
 */
#include "TfrmRankLists.h"

#include "RankList.h"
#include "platform/Platform.h"
#include "review/Helpers.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRankLists::TfrmRankLists(const QString& dataDir, const QString& configDir, QWidget* parent)
    : platform::Dialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_dataDir(dataDir), m_configDir(configDir) {
    setObjectName(QStringLiteral("frmRankLists"));
    setWindowTitle(tr("Rank Lists"));
    setModal(true);
    auto* form = new QFormLayout;
    // The labels are selectable so the file name or counts can be copied.
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    labKind = label("labKind");
    labFileName = label("labFileName");
    labDomains = label("labDomains");
    labLoaded = label("labLoaded");
    form->addRow(tr("Rank list:"), labKind);
    form->addRow(tr("File:"), labFileName);
    form->addRow(tr("Domains:"), labDomains);
    form->addRow(tr("Loaded:"), labLoaded);
    txtService = new QLineEdit(ranklist::serviceAddress(configDir), this);
    txtService->setObjectName(QStringLiteral("txtService"));
    form->addRow(tr("Ranking service (used when no list is loaded):"), txtService);

    cxLoad = new QPushButton(tr("Load Rank List..."), this);
    cxRemove = new QPushButton(tr("Remove"), this);
    cxSTOP = new QPushButton(tr("STOP"), this);
    cxSTOP->setStyleSheet(QStringLiteral("QPushButton{background:#8c1c1c;color:white;font-weight:bold;}"));
    cxDone = new QPushButton(tr("Done"), this);
    // No button becomes the default on focus, so Enter in the service field does not press Load,
    // Remove, STOP or Done.
    for (QPushButton* b : {cxLoad, cxRemove, cxSTOP, cxDone})
        b->setAutoDefault(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    cxSTOP->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cxLoad);
    buttons->addWidget(cxRemove);
    buttons->addStretch(1);
    buttons->addWidget(cxDone);
    auto* progress = new QHBoxLayout;
    progress->addWidget(ProgressBar1, 1);
    progress->addWidget(cxSTOP);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(progress);
    v->addStretch(1);
    v->addLayout(buttons);
    resize(560, 260);

    connect(cxLoad, &QPushButton::clicked, this, [this] { platform::guarded([this] { cxLoadClick(); }); });
    connect(cxRemove, &QPushButton::clicked, this,
            [this] { platform::guarded([this] { cxRemoveClick(); }); });
    // STOP only raises a flag, which the loader sees through the cancelled callback on its next
    // poll.
    connect(cxSTOP, &QPushButton::clicked, this, &TfrmRankLists::cxSTOPClick);
    connect(cxDone, &QPushButton::clicked, this, &QWidget::close);
    ShowList();
}

void TfrmRankLists::ShowList() {
    QString error;
    const RankListInfo i = ranklist::info(m_dataDir, &error);
    // An error from info is warned about, but the labels are still filled from what info returned;
    // when nothing is loaded they show dashes.
    if (!error.isEmpty())
        platform::Ui::instance().warning(error);
    labKind->setText(i.loaded ? i.kind : tr("None - lookups ask the ranking service"));
    labFileName->setText(i.loaded ? i.fileName : QStringLiteral("-"));
    labDomains->setText(i.loaded ? FormatCount(i.domains) : QStringLiteral("-"));
    labLoaded->setText(i.loaded ? i.loadedAt : QStringLiteral("-"));
    // Remove stays disabled during a load even when a list is loaded.
    cxRemove->setEnabled(i.loaded && !m_loading);
}

void TfrmRankLists::cxLoadClick() {
    auto& ui = platform::Ui::instance();
    const QString file =
        ui.openFileName(this, tr("Load Rank List"),
                        QStringLiteral("Rank lists (*.csv;*.zip;*.gz)|*.csv;*.zip;*.gz|All files (*.*)|*.*"),
                        QStringLiteral("csv"));
    if (file.isEmpty())
        return;
    m_loading = true;
    // Cleared first, so a STOP from an earlier load does not cancel this one.
    m_stopRequested = false;
    cxLoad->setEnabled(false);
    cxRemove->setEnabled(false);
    // Done is disabled, and closeEvent also refuses to close while m_loading is set.
    cxDone->setEnabled(false);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    cxSTOP->show();
    RankListCallbacks callbacks;
    // Progress is scaled to per mille and clamped: 250,000 of 1,000,000 rows gives 250, and a
    // total of 0 gives 0. Pumping events here is what lets STOP clicks and repaints through during
    // the blocking load; the captured this and ui stay valid because the load finishes inside this
    // method.
    callbacks.progress = [this, &ui](qint64 done, qint64 total) {
        ProgressBar1->setValue(total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
        ui.processEvents(); // STOP and repaints
    };
    callbacks.cancelled = [this] { return m_stopRequested; };
    // Blocks until the load ends, fails or is cancelled.
    const RankListLoad result = ranklist::load(m_dataDir, file, callbacks);
    m_loading = false;
    ProgressBar1->hide();
    cxSTOP->hide();
    cxLoad->setEnabled(true);
    cxDone->setEnabled(true);
    ShowList();
    // Only a failure is warned about; a finished or cancelled load shows its result through
    // ShowList.
    if (result.result == RankListLoad::Failed)
        ui.warning(result.message);
}

void TfrmRankLists::cxRemoveClick() {
    auto& ui = platform::Ui::instance();
    // Info is read again so Remove acts on the list as it is now, not as last shown.
    const RankListInfo i = ranklist::info(m_dataDir);
    if (!i.loaded)
        return;
    if (!ui.ask(tr("Remove the rank list \"%1\"? Lookups then ask the ranking service.").arg(i.kind)))
        return;
    QString error;
    if (!ranklist::remove(m_dataDir, &error))
        ui.warning(error);
    ShowList();
}

void TfrmRankLists::rejectRequested() {
    // Escape during a load stops the load; the window stays for the user to see the list kept.
    if (m_loading)
        m_stopRequested = true;
    else
        close();
}

void TfrmRankLists::closeEvent(QCloseEvent* e) {
    // Closing during a load becomes a stop request and the window stays open.
    if (m_loading) {
        m_stopRequested = true;
        e->ignore();
        return;
    }
    QString address = txtService->text().trimmed();
    // An empty field falls back to the default address, which is also put back into the field.
    if (address.isEmpty())
        address = ranklist::defaultServiceAddress();
    txtService->setText(address);
    // The config is written only when the address differs from the stored one; a failed write is
    // warned about, but the window still closes.
    if (address != ranklist::serviceAddress(m_configDir)) {
        QString error;
        if (!ranklist::setServiceAddress(m_configDir, address, &error))
            platform::Ui::instance().warning(error);
    }
    platform::Dialog::closeEvent(e);
}
