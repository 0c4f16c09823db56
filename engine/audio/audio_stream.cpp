// Stream base: the named calls every stream answers.
#include "audio/audio_stream.h"

// Maps method names onto the virtual set_status of the concrete stream; needs_presave answers true
// without being listed, and unknown names return an empty Variant, as the status calls do.
Variant AudioStream::call(String p_method, const List<Variant> &p_params) {
	if (p_method == "play")
		set_status(PLAY);
	else if (p_method == "pause")
		set_status(PAUSE);
	else if (p_method == "stop")
		set_status(STOP);
	else if (p_method == "needs_presave")
		return true;
	return Variant();
}

void AudioStream::get_method_list(List<MethodInfo> *p_list) const {
	p_list->push_back(MethodInfo("play"));
	p_list->push_back(MethodInfo("pause"));
	p_list->push_back(MethodInfo("stop"));
}
