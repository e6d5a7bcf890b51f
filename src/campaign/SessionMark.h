#pragma once

#include <QString>

namespace campaign {

// The "clean exit" mark of the window: a file beside the working copy that exists while the program
// runs and says which campaign file the working copy belongs to and whether it holds work not yet
// saved. A clean exit removes it; one found at start-up was left by a run that crashed or was killed.
struct SessionMark {
    bool found = false;    // read(): a previous run left it
    bool modified = false; // the working copy held changes no campaign file has
    QString campaignFile;  // the file the working copy was opened from or saved to; empty for a new one

    static QString path();
    static SessionMark read();
    // Written whole or not at all; false (with the cause in *error) when the disk refused it.
    bool write(QString* error = nullptr) const;
    static void remove();
};

} // namespace campaign
