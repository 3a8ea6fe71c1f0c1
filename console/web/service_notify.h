#pragma once

// What the server tells the service manager that started it (systemd, for a
// unit of Type=notify), so that it knows when the server serves and when it
// stops. Started otherwise, with no NOTIFY_SOCKET, nothing is sent.
namespace console::web {

// Once the server listens and its URL is out.
void NotifyReady();
// As the server starts to stop.
void NotifyStopping();

}  // namespace console::web
