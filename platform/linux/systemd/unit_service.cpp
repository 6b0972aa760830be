// SPDX-License-Identifier: GPL-3.0-or-later
// One unit's status, configuration, start and controls.

#include "platform/linux/systemd/unit_service.h"

#include <utility>

#include "platform/base/service_codes.h"
#include "platform/linux/systemd/mapping.h"
#include "platform/linux/systemd/service_records.h"
#include "platform/linux/systemd/start_job.h"

namespace tolvane::linux_be::systemd {

// Answers for one unit by leasing the shared connection and reading the unit's properties afresh,
// which StatusOf, ConfigOf and the mapping functions turn into the service manager's terms.
// QueryConfig alone can do without the bus, while the manager that took the snapshot is open.
// Start and Control read the state first and turn down what does not fit it before they ask
// systemd for a change. The known properties belong to a snapshot record, so the snapshot is held
// along with the pointer to keep them alive.
UnitService::UnitService(std::shared_ptr<Connection> connection, std::string unit, std::string path,
                         DWORD type, std::shared_ptr<const Snapshot> snapshot,
                         const UnitProperties* known)
    : m_connection(std::move(connection)),
      m_unit(std::move(unit)),
      m_path(std::move(path)),
      m_type(type),
      m_snapshot(std::move(snapshot)),
      m_known(known) {}

DWORD UnitService::QueryStatus(backend::ServiceStatus& status) {
  auto lease = m_connection->Use();
  if (lease.error() != ERROR_SUCCESS) return lease.error();
  UnitProperties p;
  DWORD e = ReadProperties(lease.bus(), m_path, kUnitInterface, p);
  if (e == ERROR_SUCCESS) status = StatusOf(p, m_type);
  return e;
}

DWORD UnitService::QueryConfig(backend::ServiceConfig& config) {
  // m_snapshot is dereferenced once m_known is set, so whoever passes known must pass its snapshot
  // too.
  if (m_known != nullptr && m_snapshot->open) {
    config = ConfigOf(*m_known, m_unit, m_type);
    return ERROR_SUCCESS;
  }
  auto lease = m_connection->Use();
  if (lease.error() != ERROR_SUCCESS) return lease.error();
  UnitProperties p;
  DWORD e = ReadProperties(lease.bus(), m_path, "", p);
  if (e == ERROR_SUCCESS) config = ConfigOf(p, m_unit, m_type);
  return e;
}

DWORD UnitService::Start() {
  auto lease = m_connection->Use();
  if (lease.error() != ERROR_SUCCESS) return lease.error();
  UnitProperties p;
  DWORD e = ReadProperties(lease.bus(), m_path, kUnitInterface, p);
  if (e != ERROR_SUCCESS) return e;
  // Tested before the state, so a disabled unit that is already running reports
  // ERROR_SERVICE_DISABLED.
  if (StartTypeOf(p.loadState, p.unitFileState, p.wanted) == codes::kDisabled)
    return ERROR_SERVICE_DISABLED;
  // systemd takes a start of a running unit as done; a service manager
  // refuses it.
  if (CurrentStateOf(p.activeState, p.freezerState) != codes::kStopped)
    return ERROR_SERVICE_ALREADY_RUNNING;
  // The lease stays held for the whole wait for the job.
  return StartAndWait(lease.bus(), m_unit, m_path, m_connection->options());
}

DWORD UnitService::Control(DWORD control, backend::ServiceStatus& status) {
  auto lease = m_connection->Use();
  if (lease.error() != ERROR_SUCCESS) return lease.error();
  Bus& bus = lease.bus();
  UnitProperties p;
  DWORD e = ReadProperties(bus, m_path, kUnitInterface, p);
  if (e != ERROR_SUCCESS) return e;
  // Filled before any refusal, so a caller whose control is turned down still gets the current
  // status; interrogate needs nothing more.
  status = StatusOf(p, m_type);
  const DWORD state = status.currentState;

  const char* method = nullptr;
  DWORD needed = 0;
  switch (control) {
    case codes::kControlInterrogate:
      return state == codes::kStopped ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SUCCESS;
    case codes::kControlStop:
      method = "StopUnit";
      needed = codes::kAcceptStop;
      break;
    case codes::kControlPause:
      method = "FreezeUnit";
      needed = codes::kAcceptPauseContinue;
      break;
    case codes::kControlContinue:
      method = "ThawUnit";
      needed = codes::kAcceptPauseContinue;
      break;
    default:
      return ERROR_INVALID_SERVICE_CONTROL;
  }
  if (state == codes::kStopped) return ERROR_SERVICE_NOT_ACTIVE;
  if ((status.controlsAccepted & needed) == 0) {
    // A running or paused unit that lacks the control does not support it; in a state between,
    // such as a pending start, it is only refused for now.
    bool settled = state == codes::kRunning || state == codes::kPaused;
    return settled ? ERROR_INVALID_SERVICE_CONTROL : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  }
  Message reply;
  // StopUnit queues a job and so takes a job mode; freezing and thawing take the unit name alone.
  e = control == codes::kControlStop ? bus.Change(method, reply, "ss", m_unit.c_str(), "replace")
                                     : bus.Change(method, reply, "s", m_unit.c_str());
  if (e != ERROR_SUCCESS) return e;
  UnitProperties after;
  // The change has already been accepted, so a failed read here is not reported and status keeps
  // the values from before it.
  if (ReadProperties(bus, m_path, kUnitInterface, after) == ERROR_SUCCESS)
    status = StatusOf(after, m_type);
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
