/*
 * Builds a GL program from a vertex and a fragment source and keeps both texts for reading back.
 * load reads a file and passes its text to set_code, which stores it and calls compile; compile
 * builds the two stages and ends in link. A failed step removes the partly built program through
 * delete_program, so a GL context must be current for failures as well as for successful builds.
 */
#include "drivers/opengl/shader_gl2.h"

#include <GL/glew.h>

#include "os/file_access.h"
#include "types/vector.h"

namespace {

// The driver's log after p_label, as one report.
void report_log(const char *p_label, const char *p_log) {
	String log;
	log.parse_utf8(p_log);
	ERR_PRINT((String(p_label) + log).utf8().get_data());
}

} // namespace

bool Shader_GL2::compile_stage(const String &p_code, Uint32 p_gl_type, const char *p_label, Uint32 &r_id) {
	r_id = glCreateShader(p_gl_type);
	if (r_id == 0)
		return false;
	CharString source = p_code.ascii();
	// text points into source, so source has to live until glShaderSource has copied the string.
	const GLchar *text = source.get_data();
	glShaderSource(r_id, 1, &text, nullptr);
	glCompileShader(r_id);
	GLint status = 0;
	glGetShaderiv(r_id, GL_COMPILE_STATUS, &status);
	if (status)
		return true;
	GLint iloglen = 0;
	glGetShaderiv(r_id, GL_INFO_LOG_LENGTH, &iloglen);
	if (iloglen <= 0) {
		glDeleteShader(r_id);
		ERR_FAIL_COND_V(iloglen<=0, false);
	}
	Vector<char> log;
	// One char more than GL reports, so the terminator written below always fits: a length of 40
	// gives 41 chars and log[40] is set to 0.
	log.resize(iloglen + 1);
	glGetShaderInfoLog(r_id, iloglen, nullptr, &log[0]);
	log[iloglen] = 0;
	report_log(p_label, &log[0]);
	glDeleteShader(r_id);
	r_id = 0;
	return false;
}

void Shader_GL2::delete_program() {
	// GL only marks an attached shader for deletion and frees it when its program goes, so the
	// stages can be deleted ahead of the program.
	for (int i = 1; i >= 0; i--)
		if (stages[i].id) {
			glDeleteShader(stages[i].id);
			stages[i].id = 0;
		}
	if (program_id)
		glDeleteProgram(program_id);
	program_id = 0;
	linked = false;
}

Error Shader_GL2::link() {
	glAttachShader(program_id, stages[STAGE_VERTEX].id);
	glAttachShader(program_id, stages[STAGE_FRAGMENT].id);
	glLinkProgram(program_id);
	GLint status = 0;
	glGetProgramiv(program_id, GL_LINK_STATUS, &status);
	if (status) {
		linked = true;
		return OK;
	}
	GLint iloglen = 0;
	glGetProgramiv(program_id, GL_INFO_LOG_LENGTH, &iloglen);
	if (iloglen <= 0) {
		delete_program();
		ERR_FAIL_COND_V(iloglen<=0, ERR_LINK_FAILED);
	}
	Vector<char> log;
	log.resize(iloglen + 1);
	glGetProgramInfoLog(program_id, iloglen, nullptr, &log[0]);
	log[iloglen] = 0;
	report_log("Shader Program LINK FAILED:\n", &log[0]);
	delete_program();
	ERR_FAIL_V(ERR_LINK_FAILED);
}

Error Shader_GL2::compile() {
	if (program_id)
		delete_program();
	// A single source is not an error. Setting the vertex code on a new shader returns OK and
	// builds nothing; setting the fragment code afterwards builds the program.
	if (stages[STAGE_VERTEX].code == "" || stages[STAGE_FRAGMENT].code == "")
		return OK;
	program_id = glCreateProgram();
	ERR_FAIL_COND_V(program_id==0, ERR_COMPILATION_FAILED);
	if (!compile_stage(stages[STAGE_VERTEX].code, GL_VERTEX_SHADER, "VertexShader Compilation Failed:\n", stages[STAGE_VERTEX].id)) {
		delete_program();
		ERR_FAIL_V(ERR_COMPILATION_FAILED);
	}
	if (!compile_stage(stages[STAGE_FRAGMENT].code, GL_FRAGMENT_SHADER, "FragmentShader Compilation Failed:\n", stages[STAGE_FRAGMENT].id)) {
		delete_program();
		ERR_FAIL_V(ERR_COMPILATION_FAILED);
	}
	return link();
}

Error Shader_GL2::set_code(String p_code, int p_stage) {
	if (p_stage == STAGE_VERTEX || p_stage == STAGE_FRAGMENT) {
		stages[p_stage].code = p_code;
		// The text no longer comes from a file, so the old path is dropped; load puts its own path
		// in after this call.
		stages[p_stage].file = String();
	}
	return compile();
}

Error Shader_GL2::load(String p_path, int p_stage) {
	FileAccess *f = FileAccess::create();
	ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);
	Error err = f->open(p_path, FileAccess::READ);
	if (err) {
		memdelete(f);
		ERR_FAIL_COND_V(err, err);
	}
	String text;
	// The end shows only after a read has run into it, so each byte is tested before it is
	// appended and the one from that last read is dropped.
	for (Uint8 c = f->get_8(); !f->eof_reached(); c = f->get_8())
		text += CharType(c);
	f->close();
	memdelete(f);
	err = set_code(text, p_stage);
	ERR_FAIL_COND_V(err, err);
	// Reached only when set_code succeeded. After a failed build the new text stays, with no path.
	if (p_stage == STAGE_VERTEX || p_stage == STAGE_FRAGMENT)
		stages[p_stage].file = p_path;
	return OK;
}

String Shader_GL2::get_code(int p_stage) const {
	if (p_stage == STAGE_VERTEX || p_stage == STAGE_FRAGMENT)
		return stages[p_stage].code;
	return "";
}

Shader_GL2::~Shader_GL2() {
	if (program_id)
		delete_program();
}
