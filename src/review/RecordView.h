#pragma once

#include <QStringList>
#include <QWidget>

class Program;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace review {

// The right pane: one site's record shown, its category, notes and live URL edited, and the bar of
// the review loop (previous, launch, next, cancel, save and the four options). It reads and writes
// the record through Program and reports the user's clicks through its signals; which site comes
// next, and what a save does to the list, is the main window's business.
class RecordView : public QWidget {
    Q_OBJECT
public:
    explicit RecordView(Program& program, QWidget* parent = nullptr);

    // The category list, with the IDs at the same positions; the shown site keeps the category it has
    // on screen, picked or stored.
    void setCategories(const QStringList& names, const QStringList& ids);
    // Reads the record and fills the boxes; the text of the failure, or empty.
    QString showRecord(const QString& id);
    // Shows or hides the record and its bar; while they are hidden the placeholder, when one is set,
    // fills the view.
    void setRecordVisible(bool visible);
    void setPlaceholder(QWidget* placeholder);
    bool isRecordVisible() const;

    // The write of Save, with its questions; false when nothing was written.
    bool saveRecord(const QString& id);
    // The ID of the category picked for the shown site; empty when none is.
    QString chosenCategoryId() const;
    QString currentDomain() const { return m_currentDomain; }
    // The live URL typed or stored, else the site's own URL.
    // The live URL typed or stored, else the site's own URL; the submission page instead when it is
    // known and "Launch the submission page when known" is ticked.
    QString launchUrl() const;
    QString submitPage() const { return m_submitPage; }

    bool isEditing() const;
    // Shows Save and Cancel; false when the view was editing already or shows no record.
    bool beginEditing();
    void endEditing(bool canGoBack, bool canGoOn);

    void applyLayoutRules();

    QWidget* panTop = nullptr;
    QLabel* labSite = nullptr;
    QWidget* panRanks = nullptr;
    QLineEdit *txtAlexa = nullptr, *txtBacklinks = nullptr, *txtReach = nullptr, *txtDelta = nullptr,
              *txtDateFound = nullptr, *txtLinkAge = nullptr;
    QPlainTextEdit* memInfo = nullptr;
    QListWidget* lstSiteCategory = nullptr;
    QPlainTextEdit* memNotes = nullptr;
    QLineEdit* txtLiveURL = nullptr;
    QWidget *panInfo = nullptr, *panCategory = nullptr, *panNotes = nullptr, *panLiveURL = nullptr;

    QWidget* panBottom = nullptr;
    QCheckBox *chkAutoLaunch = nullptr, *chkAutoNext = nullptr, *chkClipboard = nullptr, *cxWarn = nullptr,
              *chkLaunchSubmit = nullptr;
    QPushButton *cxPrev = nullptr, *cxLaunch = nullptr, *cxNext = nullptr, *cxCancel = nullptr,
                *cxSave = nullptr;

    QString CurrentSourceURL;
    static constexpr int kLiveUrlTypingLimit = 255;

signals:
    // The category, the notes or the live URL changed by the user's hand.
    void edited();
    void saveClicked();
    void cancelClicked();
    void prevClicked();
    void nextClicked();
    void launchClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildBottomBar();
    void layoutRecordView();
    int infoHeight(int most, int width) const;
    static constexpr int kNotesAtLeast = 80;
    void layoutBottomBar();
    Program& m_program;
    QStringList m_categoryIds;
    QString m_currentDomain;
    QString m_storedNotes;
    QString m_storedLiveURL;
    QString m_submitPage;
    bool m_filling = false;
    QWidget* m_placeholder = nullptr;
};

} // namespace review
