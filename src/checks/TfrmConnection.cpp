/*
 * A modal tool dialog that edits the network settings kept in the connection file of the program
 * folder. The constructor builds a form of line edits, spin boxes and a proxy combo box, loads the
 * file into a FetchSettings and shows it through showSettings. shown() reads the widgets back into
 * a fresh FetchSettings, turning seconds into milliseconds. cxSaveClick checks the proxy and
 * writes the file, and the Save button closes the dialog only when that succeeds.
 */
#include "TfrmConnection.h"

#include "ConnectionSettings.h"
#include "platform/Platform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmConnection::TfrmConnection(const QString& programDir, QWidget* parent)
    : platform::Dialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_programDir(programDir) {
    setObjectName(QStringLiteral("frmConnection"));
    setWindowTitle(tr("Connection"));
    setModal(true);
    auto* form = new QFormLayout;
    txtUserAgent = new QLineEdit(this);
    txtUserAgent->setObjectName(QStringLiteral("txtUserAgent"));
    txtUserAgent->setPlaceholderText(QString::fromLatin1(FetchEngine::userAgent()));
    // Each spin box gets its object name, range and suffix here. The range also clamps what
    // showSettings sets, so a stored 500 connections shows, and is saved again, as 256.
    auto spin = [this](const char* name, int least, int most, const QString& suffix) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(least, most);
        s->setSuffix(suffix);
        return s;
    };
    spnConnections = spin("spnConnections", 1, 256, QString());
    spnPerHost = spin("spnPerHost", 1, 32, QString());
    // The delay is edited in milliseconds, while the three time-outs below are edited in whole
    // seconds.
    spnHostDelay = spin("spnHostDelay", 0, 600000, tr(" ms"));
    spnConnectTimeout = spin("spnConnectTimeout", 1, 3600, tr(" s"));
    spnSilenceTimeout = spin("spnSilenceTimeout", 1, 3600, tr(" s"));
    spnTransferTimeout = spin("spnTransferTimeout", 1, 86400, tr(" s"));
    cmbProxy = new QComboBox(this);
    cmbProxy->setObjectName(QStringLiteral("cmbProxy"));
    // The combo index is cast straight to and from ProxyMode in showSettings and shown(), so the
    // item order must follow that enum; index 2, the third item, is the one that enables the proxy
    // field.
    cmbProxy->addItems({tr("From the environment"), tr("None"), tr("This proxy:")});
    txtProxy = new QLineEdit(this);
    txtProxy->setObjectName(QStringLiteral("txtProxy"));
    txtProxy->setPlaceholderText(QStringLiteral("http://proxy.example:3128 or socks5://127.0.0.1:1080"));
    auto* proxy = new QHBoxLayout;
    proxy->addWidget(cmbProxy);
    proxy->addWidget(txtProxy, 1);
    form->addRow(tr("User agent (empty: a browser's):"), txtUserAgent);
    form->addRow(tr("Connections in all:"), spnConnections);
    form->addRow(tr("Connections to one host:"), spnPerHost);
    form->addRow(tr("Delay between requests to one host:"), spnHostDelay);
    form->addRow(tr("Connect time-out:"), spnConnectTimeout);
    form->addRow(tr("Silence time-out:"), spnSilenceTimeout);
    form->addRow(tr("Whole-transfer limit:"), spnTransferTimeout);
    form->addRow(tr("Proxy:"), proxy);

    cxSave = new QPushButton(tr("Save"), this);
    cxSave->setObjectName(QStringLiteral("cxSave"));
    cxCancel = new QPushButton(tr("Cancel"), this);
    cxCancel->setObjectName(QStringLiteral("cxCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxSave);
    buttons->addWidget(cxCancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addStretch(1);
    v->addLayout(buttons);
    resize(620, 330);

    connect(cmbProxy, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { txtProxy->setEnabled(i == 2); });
    // The dialog closes only when cxSaveClick returns true; after a refused or failed save it
    // stays open with the entered values intact.
    connect(cxSave, &QPushButton::clicked, this, [this] {
        platform::guarded([this] {
            if (cxSaveClick())
                close();
        });
    });
    connect(cxCancel, &QPushButton::clicked, this, &QWidget::close);

    FetchSettings s;
    QString error;
    // A failed load is only warned about; the dialog still opens and shows whatever s holds
    // afterwards.
    if (!connection::load(connection::file(m_programDir), s, &error))
        platform::Ui::instance().warning(error);
    showSettings(s);
}

void TfrmConnection::showSettings(const FetchSettings& s) {
    txtUserAgent->setText(s.userAgent);
    spnConnections->setValue(s.connections);
    spnPerHost->setValue(s.perHost);
    spnHostDelay->setValue(s.hostDelayMs);
    // Integer division truncates, so 1500 ms shows as 1 s, and a later Save writes 1000 ms back.
    spnConnectTimeout->setValue(s.connectTimeoutMs / 1000);
    spnSilenceTimeout->setValue(s.silenceTimeoutMs / 1000);
    spnTransferTimeout->setValue(s.transferTimeoutMs / 1000);
    cmbProxy->setCurrentIndex(int(s.proxyMode));
    txtProxy->setText(s.proxy);
    txtProxy->setEnabled(s.proxyMode == ProxyMode::Given);
}

FetchSettings TfrmConnection::shown() const {
    FetchSettings s;
    // An empty, trimmed user agent is kept empty; the field's placeholder shows the engine's own
    // agent.
    s.userAgent = txtUserAgent->text().trimmed();
    s.connections = spnConnections->value();
    s.perHost = spnPerHost->value();
    s.hostDelayMs = spnHostDelay->value();
    // The spin box ranges keep the products in int range: at most 86400 s gives 86,400,000 ms.
    s.connectTimeoutMs = spnConnectTimeout->value() * 1000;
    s.silenceTimeoutMs = spnSilenceTimeout->value() * 1000;
    s.transferTimeoutMs = spnTransferTimeout->value() * 1000;
    s.proxyMode = ProxyMode(cmbProxy->currentIndex());
    // Proxy text typed in and then left behind by choosing another mode is dropped, so it is not
    // saved.
    s.proxy = s.proxyMode == ProxyMode::Given ? txtProxy->text().trimmed() : QString();
    return s;
}

bool TfrmConnection::cxSaveClick() {
    FetchSettings s = shown();
    QString problem;
    // The proxy address is checked only in the "This proxy" mode; on refusal focus goes to the
    // field so the user can correct it.
    if (s.proxyMode == ProxyMode::Given && !connection::setProxy(s, s.proxy, &problem)) {
        platform::Ui::instance().warning(problem);
        txtProxy->setFocus();
        return false;
    }
    const QString path = connection::file(m_programDir);
    QString error;
    // The warning names the file path and the reason on a separate line.
    if (!connection::save(path, s, &error)) {
        platform::Ui::instance().warning(QStringLiteral("Unable to save the connection settings: ") + path +
                                         QStringLiteral("\r\n") + error);
        return false;
    }
    return true;
}
