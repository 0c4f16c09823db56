#include "fileio/sql_client.h"

SQL_Client::~SQL_Client() {
}
