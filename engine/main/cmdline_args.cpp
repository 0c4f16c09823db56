#include "main/cmdline_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The list is built before the engine's memory pools exist, on the general
// heap. It holds copies of its texts, so it never depends on the array it
// was built from.
struct ArgList {
	enum {
		GROW_STEP = 8
	};
	char **values = nullptr;
	int count = 0;
	int capacity = 0;

	void append(const char *p_value) {
		if (count == capacity) {
			capacity += GROW_STEP;
			values = static_cast<char **>(realloc(values, capacity * sizeof(char *)));
		}
		char *copy = values ? strdup(p_value) : nullptr;
		if (!copy)
			abort(); // out of memory before anything is set up
		values[count++] = copy;
	}

	void free_all() {
		for (int i = 0; i < count; i++)
			free(values[i]);
		free(values);
		*this = ArgList();
	}
};

ArgList current_list;

bool is_line_end(char p_char) {
	return p_char == '\n' || p_char == '\r' || p_char == '\0';
}

// A trailing LF, then a trailing CR.
void strip_line_end(char *p_line) {
	size_t len = strlen(p_line);
	if (len > 0 && p_line[len - 1] == '\n')
		p_line[--len] = '\0';
	if (len > 0 && p_line[len - 1] == '\r')
		p_line[--len] = '\0';
}

void append_file_lines(ArgList &p_list) {
	FILE *file = fopen("cmdline", "rb");
	if (!file)
		return;
	char line[256];
	while (fgets(line, sizeof(line), file) && !is_line_end(line[0])) {
		strip_line_end(line);
		p_list.append(line);
	}
	fclose(file);
}

} // namespace

bool needs_cmdline_args(int p_argc, char **p_argv) {
	return p_argc < 2 || strcmp(p_argv[1], "#") == 0;
}

int read_cmdline_args(char ***r_argv, int *r_argc) {
	int given_count = *r_argc;
	char **given = *r_argv;

	ArgList list;
	list.append(given_count > 0 ? given[0] : "");
	append_file_lines(list);
	for (int i = 2; i < given_count; i++)
		list.append(given[i]);

	current_list.free_all();
	current_list = list;
	*r_argv = list.values;
	*r_argc = list.count;
	return list.count;
}
