/*
 * Opens the management database at its standard path and shows any failure to the user.
 */
#include "ManagementDbView.h"

#include "platform/Platform.h"

bool OpenOrCreateManagementDB(std::unique_ptr<TSQLiteDatabase>& db) {
    const QString error = management::openOrCreate(db, management::databasePath());
    if (!error.isEmpty())
        platform::Ui::instance().warning(error);
    return error.isEmpty();
}
