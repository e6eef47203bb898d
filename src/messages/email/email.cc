#include "messages/email/email.h"

namespace tarq {

int resolve_addressee(Context&, std::string_view, UserRecord&) { return 0; }

bool send_email(Context&, std::string_view, std::string_view, std::string_view) { return false; }

int store_email(Context&, const UserRecord&, const BaseRecord&, std::string_view) { return -1; }

void read_email(Context&, int) {}

void check_new_mail(Context&, bool) {}

int count_unread_email(int) { return 0; }

int send_system_email(int, std::string_view, int, std::string_view, std::string_view) { return -1; }

void send_feedback(Context&) {}

void quick_mail(Context&) {}

}  // namespace tarq
