/*
 * Builds the start panel: a centred column with a large title, a hint line, one button per given
 * action, and a hidden box of recent campaigns. All of these buttons get their look from
 * stepButton. setRecentCampaigns rebuilds the recent buttons on every call. It keeps the box's
 * heading as layout item 0. Each button reports its position in the given list through
 * recentChosen.
 */
#include "StartPanel.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The fixed vertical size and the 260-pixel minimum width give the first steps and the recent
// entries one shared column width.
QToolButton* stepButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(24, 24));
    b->setMinimumWidth(260);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

} // namespace

StartPanel::StartPanel(const QList<QAction*>& firstSteps, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("panStart"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* title = new QLabel(tr("Start here"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 6);
    title->setFont(big);
    column->addWidget(title);
    column->addWidget(
        new QLabel(tr("Import a backlink report into this campaign, or open a saved one."), this));
    // setDefaultAction makes each button follow its action's text, icon, tooltip and enabled
    // state; the object name is "start_" plus the action's name, e.g. "start_dxImportBacklinks".
    for (QAction* a : firstSteps) {
        auto* b = stepButton(this);
        b->setDefaultAction(a);
        b->setObjectName(QStringLiteral("start_") + a->objectName());
        column->addWidget(b);
    }
    m_recentBox = new QWidget(this);
    m_recent = new QVBoxLayout(m_recentBox);
    m_recent->setContentsMargins(0, 8, 0, 0);
    m_recent->setSpacing(2);
    auto* recentTitle = new QLabel(tr("Recent Campaigns"), m_recentBox);
    QFont bold = recentTitle->font();
    bold.setBold(true);
    recentTitle->setFont(bold);
    m_recent->addWidget(recentTitle);
    column->addWidget(m_recentBox);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    // Stays hidden until setRecentCampaigns receives a non-empty list.
    m_recentBox->hide();
}

void StartPanel::setRecentCampaigns(const QStringList& paths) {
    // Item 0 is the heading label; every later item is a button from an earlier call, which is
    // taken out and deleted along with its layout item.
    while (m_recent->count() > 1) {
        QLayoutItem* item = m_recent->takeAt(1);
        delete item->widget();
        delete item;
    }
    // At most kRecentShown buttons: with 10 paths only indices 0 to 5 appear. The emitted index is
    // the position in paths, so the receiver must read it against the same list.
    for (int i = 0; i < paths.size() && i < kRecentShown; ++i) {
        auto* b = stepButton(m_recentBox);
        b->setObjectName(QStringLiteral("startRecent"));
        b->setText(QFileInfo(paths[i]).fileName());
        b->setToolTip(paths[i]);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] { emit recentChosen(i); });
        m_recent->addWidget(b);
    }
    m_recentBox->setVisible(!paths.isEmpty());
}
