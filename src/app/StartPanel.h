#pragma once

#include <QStringList>
#include <QWidget>

class QAction;
class QVBoxLayout;

// What the right half shows while no site is: the first steps as buttons (the commands given) and
// the recent campaigns, each a button that opens it.
class StartPanel : public QWidget {
    Q_OBJECT
public:
    StartPanel(const QList<QAction*>& firstSteps, QWidget* parent = nullptr);
    // Shows the first few of the recent list, file name on the button and the path in its tooltip.
    void setRecentCampaigns(const QStringList& paths);
    static constexpr int kRecentShown = 6;

signals:
    void recentChosen(int index);

private:
    QWidget* m_recentBox;
    QVBoxLayout* m_recent;
};
