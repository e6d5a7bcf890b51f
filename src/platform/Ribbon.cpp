/*
 * Builds a one-tab ribbon from QActions. Each addGroup makes a RibbonGroup of tool buttons kept in
 * step with their actions, and every resize reruns a fitting pass that shrinks groups from the
 * right until their combined width fits. An ApplicationMenu popup, opened by the round button,
 * Alt+F or F10, holds commands on the left and recent items on the right. Its event filter steers
 * the arrow, Return and Escape keys between the two columns.
 */
#include "Ribbon.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {

// Every '&' is removed, not only the first. Captions under 12 characters stay on one line;
// otherwise the blank closest to the middle becomes a line break, and the earlier blank wins a
// tie. Example: "Save Campaign" has 13 characters and middle 6, and its only blank is at 4, giving
// "Save" over "Campaign".
QString wrapCaption(const QString& caption) {
    QString text = caption;
    text.remove(QLatin1Char('&'));
    if (text.size() < 12)
        return text;
    // Break at the blank nearest the middle.
    int best = -1;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') &&
            (best < 0 || qAbs(i - text.size() / 2) < qAbs(best - text.size() / 2)))
            best = i;
    if (best > 0)
        text[best] = QLatin1Char('\n');
    return text;
}

// The command column ends in a stretch, so addAction and addSeparator insert just before it and
// commands stay packed at the top. A click on a recent row closes the popup and then reports the
// row's index.
ApplicationMenu::ApplicationMenu(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("applicationMenu"));
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    auto* left = new QWidget(this);
    m_items = new QVBoxLayout(left);
    m_items->setContentsMargins(0, 0, 0, 0);
    m_items->setSpacing(2);
    m_items->addStretch(1);
    row->addWidget(left);
    auto* right = new QVBoxLayout;
    auto* caption = new QLabel(tr("Recent Campaigns"), this);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    right->addWidget(caption);
    m_recent = new QListWidget(this);
    m_recent->setObjectName(QStringLiteral("recentPane"));
    m_recent->setMinimumWidth(380);
    m_recent->setMinimumHeight(260);
    right->addWidget(m_recent);
    row->addLayout(right, 1);
    connect(m_recent, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = m_recent->row(item);
        hide();
        emit recentItemClicked(index);
    });
    // The list and every command button (see addAction) share this filter, which is how the arrow
    // keys cross between the two columns.
    m_recent->installEventFilter(this);
}

bool ApplicationMenu::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress))
        return QFrame::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    // Any modifier other than the keypad one passes the key on, so Alt, Ctrl or Shift combinations
    // keep their usual meaning.
    if (key->modifiers() & ~(Qt::KeypadModifier))
        return QFrame::eventFilter(watched, e);
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default: return QFrame::eventFilter(watched, e);
    }
    if (e->type() == QEvent::ShortcutOverride) {
        // The menu lies inside the main window, whose own shortcuts (Escape ends an edit) would
        // otherwise take these keys from it.
        e->accept();
        return true;
    }
    // A false result from handleKey lets the watched widget handle the key as usual.
    return handleKey(w, key->key());
}

// Escape closes the menu from either column. From the list, Return emits the current row (nothing
// if none) and Left jumps to the first enabled command. From a command, Return clicks it, Right
// enters the list on row 0 when no row is current, and Up or Down reach the next enabled command.
bool ApplicationMenu::handleKey(QWidget* from, int key) {
    if (key == Qt::Key_Escape) {
        hide();
        return true;
    }
    if (from == m_recent) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (QListWidgetItem* item = m_recent->currentItem()) {
                const int index = m_recent->row(item);
                hide();
                emit recentItemClicked(index);
            }
            return true;
        case Qt::Key_Left:
            for (QToolButton* b : m_buttons)
                if (b->isEnabled()) {
                    b->setFocus(Qt::TabFocusReason);
                    break;
                }
            return true;
        default: return false; // the list moves its own current row
        }
    }
    const int at = int(m_buttons.indexOf(qobject_cast<QToolButton*>(from)));
    if (at < 0)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_buttons[at]->click();
        return true;
    case Qt::Key_Right:
        if (m_recent->count() > 0) {
            if (!m_recent->currentItem())
                m_recent->setCurrentRow(0);
            m_recent->setFocus(Qt::TabFocusReason);
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The next enabled command, round the column.
        const int step = key == Qt::Key_Down ? 1 : -1;
        for (int i = 1; i <= m_buttons.size(); ++i) {
            // Adding size times i keeps the index non-negative when stepping up. Example with 4
            // buttons: Up from 0 gives (0 - 1 + 4) % 4 = 3, the last one. After size tries the
            // loop is back at the start.
            QToolButton* b = m_buttons[(at + step * i + m_buttons.size() * i) % m_buttons.size()];
            if (b->isEnabled()) {
                b->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        return true;
    }
    default: return false;
    }
}

// The button mirrors its action through setDefaultAction, and triggering it closes the popup; the
// shared filter lets arrow keys reach it.
void ApplicationMenu::addAction(QAction* action) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setMinimumWidth(190);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFocusPolicy(Qt::StrongFocus);
    connect(b, &QToolButton::triggered, this, &QWidget::hide);
    b->installEventFilter(this);
    m_buttons << b;
    m_items->insertWidget(m_items->count() - 1, b);
}

void ApplicationMenu::addSeparator() {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_items->insertWidget(m_items->count() - 1, line);
}

void ApplicationMenu::setRecentItems(const QStringList& items) {
    m_recent->clear();
    m_recent->addItems(items);
}

QStringList ApplicationMenu::recentItems() const {
    QStringList out;
    for (int i = 0; i < m_recent->count(); ++i)
        out << m_recent->item(i)->text();
    return out;
}

// adjustSize runs first so the popup takes the size of its current contents before it is placed.
// When no command is enabled, focus is not moved.
void ApplicationMenu::popupAt(const QPoint& globalPos) {
    adjustSize();
    move(globalPos);
    show();
    for (QToolButton* b : m_buttons)
        if (b->isEnabled()) {
            b->setFocus(Qt::PopupFocusReason);
            break;
        }
}

// A top row (application button, quick-access buttons, tab label) sits above the body frame that
// holds the groups.
Ribbon::Ribbon(const QString& tabTitle, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ribbon"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    m_appButton = new QToolButton(this);
    m_appButton->setObjectName(QStringLiteral("applicationButton"));
    m_appButton->setText(QStringLiteral("V"));
    m_appButton->setToolTip(tr("Application Menu"));
    m_appButton->setFixedSize(34, 30);
    m_appButton->setStyleSheet(QStringLiteral(
        "QToolButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #e59a3a,stop:1 #b66a12);"
        "color:black;font-weight:bold;font-size:15px;border-radius:15px;}"));
    top->addWidget(m_appButton);
    m_quick = new QHBoxLayout;
    m_quick->setSpacing(0);
    top->addLayout(m_quick);
    top->addSpacing(12);
    auto* tab = new QLabel(tabTitle, this);
    tab->setObjectName(QStringLiteral("ribbonTab"));
    tab->setStyleSheet(QStringLiteral(
        "QLabel{padding:3px 16px;border:1px solid #5a5a5e;border-bottom:none;background:#46464a;"
        "border-top-left-radius:4px;border-top-right-radius:4px;font-weight:bold;}"));
    top->addWidget(tab);
    top->addStretch(1);
    outer->addLayout(top);

    m_body = new QFrame(this);
    m_body->setObjectName(QStringLiteral("ribbonBody"));
    m_body->setStyleSheet(QStringLiteral("#ribbonBody{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                                         "stop:0 #4a4a4e,stop:1 #303033);border:1px solid #5a5a5e;}"));
    m_groups = new QHBoxLayout(m_body);
    m_groups->setContentsMargins(4, 2, 4, 2);
    m_groups->setSpacing(4);
    m_groups->addStretch(1);
    outer->addWidget(m_body);
    // The groups collapse to fit the width; they must not hold the window at their large width.
    m_body->setMinimumWidth(1);
    setMinimumWidth(1);

    m_menu = new ApplicationMenu(this);
    connect(m_appButton, &QToolButton::clicked, this, &Ribbon::showApplicationMenu);
    // The menu keys of every desktop program; only while the ribbon takes commands.
    for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_F), QKeySequence(Qt::Key_F10)}) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        // isEnabled() is also false while any parent widget is disabled.
        connect(s, &QShortcut::activated, this, [this] {
            if (isEnabled())
                showApplicationMenu();
        });
    }
}

void Ribbon::showApplicationMenu() {
    m_menu->popupAt(m_appButton->mapToGlobal(QPoint(0, m_appButton->height())));
}

namespace {

// Large buttons are as high as three rows of small ones, so the ribbon keeps its height when a
// group collapses.
constexpr int kSmallRowHeight = 24;
constexpr int kLargeHeight = 3 * kSmallRowHeight;

} // namespace

// One button per action, connected both ways: a changed action refreshes its button, and a clicked
// button triggers its action. Buttons enter the grid only in setSize.
RibbonGroup::RibbonGroup(const QString& title, const QList<QAction*>& actions, QWidget* parent)
    : QWidget(parent), m_actions(actions) {
    setObjectName(QStringLiteral("ribbonGroup"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 0);
    v->setSpacing(0);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(1);
    m_grid->setVerticalSpacing(0);
    for (QAction* a : actions) {
        auto* b = new QToolButton(this);
        b->setObjectName(a->objectName() + QStringLiteral("Button"));
        b->setAutoRaise(true);
        connect(a, &QAction::changed, b, [this, b, a] { sync(b, a); });
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        m_buttons << b;
    }
    v->addLayout(m_grid);
    v->addStretch(1);
    auto* caption = new QLabel(title, this);
    caption->setObjectName(QStringLiteral("ribbonGroupCaption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("QLabel{color:#b8b8b8;font-size:11px;}"));
    v->addWidget(caption);
    m_size = GroupSize::Small; // differs from Large, so that the next line lays the buttons out
    setSize(GroupSize::Large);
}

// wrapCaption strips the '&' itself, so Large buttons pass the raw text; the other sizes use the
// stripped caption. Icon, enabled state and tooltip are copied for every size.
void RibbonGroup::sync(QToolButton* b, QAction* a) {
    QString caption = a->text();
    caption.remove(QLatin1Char('&'));
    switch (m_size) {
    case GroupSize::Large:
        b->setText(wrapCaption(a->text()));
        break;
    case GroupSize::Small:
        b->setText(caption);
        break;
    case GroupSize::IconOnly:
        b->setText(QString());
        break;
    }
    b->setIcon(a->icon());
    // An icon alone names its command in the tooltip.
    b->setToolTip(a->toolTip().isEmpty() ? caption : a->toolTip());
    b->setEnabled(a->isEnabled());
}

// Each change rebuilds the grid: every button is taken out, restyled, put back and synced, since
// its text depends on the size. Large buttons each fill one column three rows high. Small ones
// fill columns of three; five actions go to rows 0 to 2 of column 0 and rows 0 and 1 of column 1.
void RibbonGroup::setSize(GroupSize size) {
    if (size == m_size)
        return;
    m_size = size;
    for (QToolButton* b : m_buttons)
        m_grid->removeWidget(b);
    for (int i = 0; i < m_buttons.size(); ++i) {
        QToolButton* b = m_buttons[i];
        if (size == GroupSize::Large) {
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            b->setIconSize(QSize(32, 32));
            b->setMinimumSize(72, kLargeHeight);
            b->setMaximumHeight(kLargeHeight);
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            m_grid->addWidget(b, 0, i, 3, 1);
        } else {
            b->setToolButtonStyle(size == GroupSize::Small ? Qt::ToolButtonTextBesideIcon
                                                           : Qt::ToolButtonIconOnly);
            b->setIconSize(QSize(16, 16));
            b->setMinimumSize(size == GroupSize::Small ? 0 : kSmallRowHeight, kSmallRowHeight);
            b->setMaximumHeight(kSmallRowHeight);
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            m_grid->addWidget(b, i % 3, i / 3, Qt::AlignLeft);
        }
        sync(b, m_actions[i]);
    }
    // The layouts are invalidated at once so the size hint that fitGroups reads next already
    // reflects the new arrangement.
    m_grid->invalidate();
    layout()->invalidate();
    updateGeometry();
}

// From the second group on, a separator goes between the previous group and the new one. Example:
// group, group, stretch has count 3, and inserting at index 1 gives group, separator, group,
// stretch.
void Ribbon::addGroup(const QString& title, const QList<QAction*>& actions) {
    m_groupTitles << title;
    auto* group = new RibbonGroup(title, actions, m_body);
    m_groupWidgets << group;
    m_groups->insertWidget(m_groups->count() - 1, group);
    if (m_groups->count() > 2) {
        auto* sep = new QFrame(m_body);
        sep->setFrameShape(QFrame::VLine);
        sep->setStyleSheet(QStringLiteral("color:#5a5a5e;"));
        m_groups->insertWidget(m_groups->count() - 2, sep);
    }
    fitGroups();
}

// The cached hint is dropped first so the width reflects the sizes just set.
int Ribbon::groupsWidth() const {
    m_groups->invalidate();
    const QMargins m = m_body->contentsMargins();
    return m_groups->sizeHint().width() + m.left() + m.right();
}

void Ribbon::fitGroups() {
    // A call that arrives while a pass is running returns at once.
    if (m_fitting)
        return;
    m_fitting = true;
    // The room is the width less the outer layout's side margins of 4 + 4 pixels, so a ribbon 800
    // pixels wide offers 792.
    const int available = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    const int n = int(m_groupWidgets.size());
    // Step k makes the last k groups small (k <= n), then the last k - n groups icons only; the
    // first step that fits wins, and the last one stands when nothing fits.
    for (int step = 0; step <= 2 * n; ++step) {
        // Example with three groups: steps 1 to 3 make the last one, two, then all three small;
        // steps 4 to 6 turn the last one, two, then all three into icons only. setSize skips
        // groups already at their size.
        for (int i = 0; i < n; ++i) {
            GroupSize size = GroupSize::Large;
            if (step > n && i >= 2 * n - step)
                size = GroupSize::IconOnly;
            else if (step > 0 && i >= n - qMin(step, n))
                size = GroupSize::Small;
            m_groupWidgets[i]->setSize(size);
        }
        if (groupsWidth() <= available)
            break;
    }
    m_fitting = false;
}

// The base handler runs first, then every change of size refits the groups.
void Ribbon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitGroups();
}

// Quick-access buttons show icons only and follow their action directly through setDefaultAction,
// while group buttons are synced by hand.
void Ribbon::addQuickAccess(QAction* action) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    m_quick->addWidget(b);
}

} // namespace platform
