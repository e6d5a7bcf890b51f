#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QToolButton;
class QVBoxLayout;

namespace platform {

// A caption for a large button: without its accelerator mark, broken onto two lines.
QString wrapCaption(const QString& caption);

// The application menu: commands on the left, the recent files in a side pane on the right.
class ApplicationMenu : public QFrame {
    Q_OBJECT
public:
    explicit ApplicationMenu(QWidget* parent = nullptr);
    void addAction(QAction* action);
    void addSeparator();
    void setRecentItems(const QStringList& items);
    QStringList recentItems() const;
    QListWidget* recentPane() const { return m_recent; }
    // Shows the menu with the keyboard on its first command.
    void popupAt(const QPoint& globalPos);
    QList<QToolButton*> commandButtons() const { return m_buttons; }

signals:
    void recentItemClicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool handleKey(QWidget* from, int key);
    QVBoxLayout* m_items;
    QListWidget* m_recent;
    QList<QToolButton*> m_buttons;
};

// How a ribbon group shows its buttons: large with the caption under the icon, small in columns of
// three with the caption beside the icon, or small icons alone with the caption as tooltip.
enum class GroupSize { Large, Small, IconOnly };

// One captioned group of the ribbon.
class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    RibbonGroup(const QString& title, const QList<QAction*>& actions, QWidget* parent);
    GroupSize size() const { return m_size; }
    void setSize(GroupSize size);
    QList<QToolButton*> buttons() const { return m_buttons; }

private:
    void sync(QToolButton* button, QAction* action);
    QGridLayout* m_grid;
    QList<QToolButton*> m_buttons;
    QList<QAction*> m_actions;
    GroupSize m_size = GroupSize::Large;
};

// A one-tab command ribbon with large buttons in captioned groups and a quick-access bar. When the
// groups do not fit its width they collapse from the right, first to small buttons, then to icons.
class Ribbon : public QWidget {
    Q_OBJECT
public:
    Ribbon(const QString& tabTitle, QWidget* parent = nullptr);
    void addGroup(const QString& title, const QList<QAction*>& actions);
    void addQuickAccess(QAction* action);
    ApplicationMenu* applicationMenu() const { return m_menu; }
    QToolButton* applicationButton() const { return m_appButton; }
    // Opens the application menu under its button (the button, Alt+F and F10).
    void showApplicationMenu();
    QStringList groupTitles() const { return m_groupTitles; }
    QList<RibbonGroup*> groups() const { return m_groupWidgets; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitGroups();
    int groupsWidth() const;
    QToolButton* m_appButton;
    QHBoxLayout* m_quick;
    QFrame* m_body;
    QHBoxLayout* m_groups;
    ApplicationMenu* m_menu;
    QStringList m_groupTitles;
    QList<RibbonGroup*> m_groupWidgets;
    bool m_fitting = false;
};

} // namespace platform
