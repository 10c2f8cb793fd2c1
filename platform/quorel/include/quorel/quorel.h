// The inter-process message queue: send a message to a named queue, receive from the process's own
// queue. A queue is a Unix datagram socket named after its owner ("QuintarCam", "CastHelper",
// "VantryGame") in a folder of this user that only this user can open; the owner's library thread
// drains the socket into an in-process queue from the process's first use of the library, so
// messages sent before the owner first receives wait for it, and bursts are not lost. Messages a
// process sends to its own queue skip the socket (an in-process ring, the socket only when the ring
// is full); each sender's messages still arrive in sending order.
// Only processes of the same user are accepted: the folder is private and every datagram's sender
// credentials are checked.
#pragma once

#include <cstddef>
#include <cstdint>

#define QUOREL_API __attribute__((visibility("default")))

constexpr int kQueuePayloadMax = 2048;

// The record receive fills. Bytes 4 to 527 belong to the library (it keeps the payload length at 4
// and the sender's process id at 8 there); programs read only the id and the payload.
struct QueueMessage {
  int32_t id;
  uint8_t library[524];
  uint8_t payload[kQueuePayloadMax];
};
static_assert(sizeof(QueueMessage) == 2576);
static_assert(offsetof(QueueMessage, payload) == 528);

// Queues one message for the named queue; a null name means the calling process's own queue.
// Returns 0 when the message was handed to the queue, non-zero when it was not: no such queue
// (nobody receives on it), a length outside 0..2048, null data with a positive length, or a queue
// that stayed full for half a second. A queue with no reader never blocks the caller.
// Any thread, many at once. Once the own queue is open (the first call of any operation opens it),
// a send to the own queue is async-signal-safe, so a signal handler may post to it.
QUOREL_API int QuorelSend(const wchar_t* queueName, int id, int reserved, const void* data, int length);

// Copies the oldest message of the own queue into buffer and returns 0; returns non-zero when none
// arrived within waitMs milliseconds (0: do not wait). The payload area after the payload's length
// is zeroed. Any thread; each message goes to one caller.
QUOREL_API int QuorelReceive(QueueMessage* buffer, int waitMs, int reserved);

// Opens the own queue under `name`. An own queue already open under another name is closed first,
// and the messages waiting in it are dropped. A null name opens the own queue under the
// executable's file name unless one is open already. False when the queue cannot be made: another
// live process owns that name, or the folder is not private to this user. Any thread.
QUOREL_API bool QuorelOpen(const wchar_t* name);

// Closes the own queue: when it returns, the library thread has ended, the queue's socket is gone
// (senders to its name fail) and its waiting messages are dropped. A later operation opens the own
// queue again. Called at process exit as well. Any thread.
QUOREL_API void QuorelClose();
