#ifndef CONTACT_RECORDER_H
#define CONTACT_RECORDER_H

#include "collision/volume_contact_handler.h"

#include <vector>

// Keeps every valid contact a separator reports, in order.
class ContactRecorder : public VolumeContactHandler {
public:
	struct Contact {
		Vector3 on_A, on_B;
	};
	std::vector<Contact> contacts;

	void add_contact(const Vector3 *p_points, bool p_valid) override {
		if (p_valid)
			contacts.push_back({ p_points[0], p_points[1] });
	}
};

#endif
