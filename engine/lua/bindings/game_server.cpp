// Level server bindings written by hand.
#include "lua/bindings/game_server.h"

Error map_server_request_upload_map(Zennavold::MapServer *p_self, IRef<Zennavold::Map> p_map, const Table<String, Variant> &p_extra, int) {
	return p_self->request_upload_map(p_map, p_extra);
}

// The answer is the same for every column, page, filter and order, so a script has to narrow it
// down itself.
String map_server_local_listing(Zennavold::MapServer *p_self, int, int, String, bool) {
	return p_self->get_local_listing();
}
