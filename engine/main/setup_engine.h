#ifndef SETUP_ENGINE_H
#define SETUP_ENGINE_H

// Creates the engine's process-wide services, in one fixed order, and
// registers the platform's create functions. The configuration is read from
// the directory named by the first argument ("." without one):
// "<dir>/game.cfg", then "<dir>/game_override.cfg"; "path/resources" becomes
// the absolute path of "<dir>/<configured path/resources>", or the working
// directory when that does not exist. The services live until the process
// ends; nothing is torn down.
void setup_engine(int p_argc, char **p_argv);

#endif
