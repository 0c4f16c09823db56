#ifndef LUA_BINDINGS_GAME_SERVER_H
#define LUA_BINDINGS_GAME_SERVER_H

// Level server bindings written by hand: arguments scripts pass that the
// engine calls do not take (accepted, converted, without effect).

#include "game3/map_server.h"

Error map_server_request_upload_map(Zennavold::MapServer *p_self, IRef<Zennavold::Map> p_map, const Table<String, Variant> &p_extra, int p_unused);
String map_server_local_listing(Zennavold::MapServer *p_self, int p_unused_column, int p_unused_page, String p_unused_filter, bool p_unused_descending);

#endif
