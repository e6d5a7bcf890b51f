// The Connection window: what a user types is what connection.txt holds and the checks use.
#include "app/TfrmMain.h"
#include "checks/ConnectionSettings.h"
#include "checks/TfrmConnection.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

class ConnectionWindow : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startUp();
    }
    static void type(QWidget* w, const QString& text) {
        w->setFocus();
        // Ctrl+A selects the whole current text first, so the typed text replaces it instead of
        // being added to it; this works for spin boxes as well as line edits.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
    }
};

} // namespace

TEST_F(ConnectionWindow, SavedSettingsAreTheChecksSettings) {
    EXPECT_EQ(main()->dxConnection->text(), QStringLiteral("Connection"));
    // The handler is registered before dxConnection is triggered below, so it is in place when the
    // modal window named frmConnection opens, and it runs while that window is open.
    ui.onModal(QStringLiteral("frmConnection"), [this](QDialog* d) {
        auto* w = static_cast<TfrmConnection*>(d);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Connection"));
        EXPECT_EQ(w->spnConnections->value(), 32);
        EXPECT_EQ(w->spnTransferTimeout->value(), 120);
        EXPECT_FALSE(w->txtProxy->isEnabled()); // from the environment
        type(w->txtUserAgent, QStringLiteral("Checker/3"));
        type(w->spnHostDelay, QStringLiteral("250"));
        type(w->spnTransferTimeout, QStringLiteral("45"));
        w->cmbProxy->setFocus();
        QTest::keyClick(w->cmbProxy, Qt::Key_End); // "This proxy:"
        ASSERT_TRUE(w->txtProxy->isEnabled());
        type(w->txtProxy, QStringLiteral("ftp://127.0.0.1:21"));
        QTest::mouseClick(w->cxSave, Qt::LeftButton);
        // Exactly one message is expected, the rejection of the ftp proxy; the valid socks5 proxy
        // must then save without any further message.
        const QStringList shown = ui.takeTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The proxy must be"))) << shown[0].toStdString();
        EXPECT_TRUE(w->isVisible()); // nothing written, the window stays
        type(w->txtProxy, QStringLiteral("socks5://127.0.0.1:1080"));
        QTest::mouseClick(w->cxSave, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    });
    main()->dxConnection->trigger();
    // Settings are read back through connection::current, not from the window, so the test checks
    // what the checks themselves would get.
    const FetchSettings s = connection::current(path(QString()));
    EXPECT_EQ(s.userAgent, QStringLiteral("Checker/3"));
    EXPECT_EQ(s.hostDelayMs, 250);
    // The 45 typed into the spin box comes back as 45000, while the host delay of 250 stays 250,
    // so only the transfer timeout is scaled by 1000 on saving.
    EXPECT_EQ(s.transferTimeoutMs, 45000);
    EXPECT_EQ(s.proxyMode, ProxyMode::Given);
    EXPECT_EQ(s.proxy, QStringLiteral("socks5://127.0.0.1:1080"));
    // Opened again it shows them; Cancel keeps the file as it is.
    ui.onModal(QStringLiteral("frmConnection"), [](QDialog* d) {
        auto* w = static_cast<TfrmConnection*>(d);
        EXPECT_EQ(w->txtUserAgent->text(), QStringLiteral("Checker/3"));
        EXPECT_EQ(w->spnHostDelay->value(), 250);
        // Index 2 is the entry chosen with End before saving, so the proxy mode is restored along
        // with the text.
        EXPECT_EQ(w->cmbProxy->currentIndex(), 2);
        type(w->txtUserAgent, QStringLiteral("Other/1"));
        QTest::mouseClick(w->cxCancel, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    });
    main()->dxConnection->trigger();
    EXPECT_EQ(connection::current(path(QString())).userAgent, QStringLiteral("Checker/3"));
    // takeTexts emptied the list after the first save, so this proves that the second save and
    // Cancel showed no message.
    EXPECT_TRUE(ui.takeTexts().isEmpty());
}
