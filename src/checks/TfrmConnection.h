#pragma once

#include "FetchEngine.h"
#include "platform/Dialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Connection": how the checks go out on the network (user agent, connections, politeness delay,
// time-outs, proxy), a view over connection.txt in the program folder.
class TfrmConnection : public platform::Dialog {
    Q_OBJECT
public:
    TfrmConnection(const QString& programDir, QWidget* parent = nullptr);

    // Writes the settings shown; false (after a warning) when they are not allowed or not written.
    bool cxSaveClick();
    FetchSettings shown() const;

    QLineEdit *txtUserAgent, *txtProxy;
    QSpinBox *spnConnections, *spnPerHost, *spnHostDelay, *spnConnectTimeout, *spnSilenceTimeout,
        *spnTransferTimeout;
    QComboBox* cmbProxy;
    QPushButton *cxSave, *cxCancel;

private:
    void showSettings(const FetchSettings& s);
    QString m_programDir;
};
