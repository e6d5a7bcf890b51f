#pragma once

class TSQLiteDatabase;

// What the windows need of the running program, handed to each window when it is created: the
// two connections, the campaign's modified mark and the clipboard manager's stored place. The main
// window provides it; no window has to find the main window for it.
class Program {
public:
    virtual ~Program() = default;
    virtual TSQLiteDatabase* campaignDb() const = 0;
    virtual TSQLiteDatabase* managementDb() const = 0;
    virtual void SetDirty() = 0;
    // Left, top, width and height, as settings.txt keeps them.
    virtual int* clipboardPlacement() = 0;
};
