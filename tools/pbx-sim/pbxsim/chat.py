"""The chat world of the simulated PBX: collaboration status per employee, people, conversations with
members and roles, messages with a per-conversation seq, threads, reactions, reads, mentions, search,
forwarding, push handles, one change log, and the event stream over text/event-stream.

Routes under /api/v1/mobile/collaboration and /api/v1/mobile/chat/...; controls under /_sim/chat/...
(see CONTROLS). Everything is in memory, guarded by one condition that also wakes the event streams."""
import datetime
import json
import re
import select
import threading
import urllib.parse
import uuid

from .directory import ApiError

CONTROLS = """
GET    /_sim/chat/state                  people, conversations, log length, stream settings
POST   /_sim/chat/clear                  an empty chat world (people stay)
POST   /_sim/chat/status                 {"number", "notFound": bool, any status field ("chatEnabled", "filesEnabled",
                                          "actor" (null removes), "notice", "limits", "groupCreation",
                                          "onCompanyNetwork", "trashDays", "notificationPreview")}
POST   /_sim/chat/people                 {"number"?, "displayName", "presence", "departmentName", "kind", "state",
                                          "numberLabel"} -> the person (an employee's actor when "number" is given)
POST   /_sim/chat/act                    {"number", "method", "path" (after /api/v1/mobile), "query", "body"}: any chat
                                          request made as that employee (send, edit, delete, react, read, typing,
                                          create, rename, add or remove members, leave, forward)
POST   /_sim/chat/conversation       {"number", "id", "spaceId", and the body of a create: "kind", "title",
                                          "memberActorIds"}: a conversation of that id made by the employee
POST   /_sim/chat/burst                {"number", "conversationId", "count", "text"}: that many messages from the employee
POST   /_sim/chat/say                  {"number", "to", "text"}: a message from the employee "number" in their direct
                                          conversation with the employee "to" (made when there is none) -> the message
POST   /_sim/chat/trim                   {"upTo": seq}: forgets the change log up to seq (sync before it asks a reset)
POST   /_sim/chat/stream                 {"keepAliveMs", "endAfterFrames", "silent", "malformed", "lineEnd": "LF"|"CR"|"CRLF",
                                          "errorStatus", "errorCode", "endlessLineMiB": n (a data line of n MiB
                                          without an end, in 16 KiB pieces, then silence)} for the next
                                          event-stream connections
POST   /_sim/chat/limits                 {"maxMessageBytes", "editWindowSeconds"}
POST   /_sim/authority-http              starts (once) a plain-HTTP listener serving only /velloquin-ca.crt -> {"port"}
"""

REACTIONS = ("agree", "done", "thanks", "seen", "question")
MENTION = re.compile(r"<@([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|all)>")


def _moment(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


def now_iso():
    moment = datetime.datetime.now(datetime.timezone.utc)
    return moment.isoformat(timespec="microseconds").replace("+00:00", "Z")


def _default_status(actor):
    return {
        "chatEnabled": True, "filesEnabled": True, "actor": actor,
        "notice": {"version": 1, "chatRetention": "24_months", "adminFileAccess": "open_with_reason"},
        "limits": {"maxMessageBytes": 4000, "maxFileBytes": 104857600, "remoteMaxFileBytes": 26214400,
                   "maxGroupMembers": 50, "chunkBytes": 4194304, "maxVoiceMs": 300000, "maxVoiceBytes": 10485760},
        "groupCreation": "everyone", "onCompanyNetwork": True, "trashDays": 30, "notificationPreview": "sender",
    }


def _forbidden(message="Not allowed."):
    return ApiError(403, "COLLABORATION_FORBIDDEN", message)


def _not_found(what="conversation"):
    return ApiError(404, "COLLABORATION_NOT_FOUND", "No such %s." % what)


class ChatWorld:
    def __init__(self, directory, seed=True, files=None):
        self.directory = directory
        self.files = files        # () -> the shared files' world, whose nodes describe posted attachments
        self.cond = threading.Condition(threading.RLock())
        self.people = {}          # actor id -> person
        self.actor_of = {}        # employee number -> actor id
        self.status = {}          # number -> status overrides
        self.not_found = set()    # numbers whose status answers 404
        self.conversations = {}   # id -> conversation
        self.messages = {}        # id -> message
        self.log = []             # change log entries, oldest first
        self.trimmed_up_to = 0
        self.next_seq = 1
        self.typing = []          # (index, conversationId, threadRootId, actorId, expiresInMs)
        self.broadcast = []       # (event name, data text) for every listener (presence.py's events)
        self.push = {}            # actor id -> {"handle", "key"}
        self.max_message_bytes = 4000
        self.edit_window = 24 * 3600
        self.stream = {"keepAliveMs": 15000}
        with self.cond:
            for number in list(directory.employees):
                self.person_for(number)
        if seed:
            self.seed()

    # -- people and status -------------------------------------------------------------------------

    def person_for(self, number):
        with self.cond:
            if number in self.actor_of:
                return self.people[self.actor_of[number]]
            employee = self.directory.employees.get(number)
            if employee is None:
                raise ApiError(404, "SIM_NOT_FOUND", "No employee with number " + number)
            person = {"id": str(uuid.uuid5(uuid.NAMESPACE_URL, "velloquin-sim-actor-" + number)),
                      "displayName": employee["displayName"], "numberLabel": number, "kind": "person",
                      "state": "active", "presence": "available", "subscriberNumber": number,
                      "departmentName": "Sales"}
            self.people[person["id"]] = person
            self.actor_of[number] = person["id"]
            return person

    def put_person(self, body):
        with self.cond:
            if body.get("number"):
                person = self.person_for(str(body["number"]))
            else:
                person = {"id": str(uuid.uuid4()), "displayName": "Person", "kind": "person", "state": "active",
                          "presence": "unavailable"}
                self.people[person["id"]] = person
            for key in ("displayName", "presence", "departmentName", "kind", "state", "numberLabel"):
                if key in body:
                    person[key] = body[key]
            self._touch_all()
            return person

    @staticmethod
    def actor_json(person):
        out = {"id": person["id"], "displayName": person["displayName"], "kind": person.get("kind", "person"),
               "state": person.get("state", "active")}
        if person.get("numberLabel"):
            out["numberLabel"] = person["numberLabel"]
        return out

    def status_of(self, number):
        with self.cond:
            if number in self.not_found:
                raise ApiError(404, "COLLABORATION_NOT_FOUND", "No collaboration for this user.")
            status = _default_status(self.actor_json(self.person_for(number)))
            for key, value in self.status.get(number, {}).items():
                if value is None:
                    status.pop(key, None)
                else:
                    status[key] = value
            return status

    def set_status(self, body):
        number = str(body.get("number") or next(iter(self.directory.employees)))
        with self.cond:
            if "notFound" in body:
                (self.not_found.add if body["notFound"] else self.not_found.discard)(number)
            overrides = self.status.setdefault(number, {})
            for key, value in body.items():
                if key not in ("number", "notFound"):
                    overrides[key] = value
        return self.status_of(number) if number not in self.not_found else {}

    # -- the world ---------------------------------------------------------------------------------

    def seed(self):
        """Two colleagues, a direct conversation and a group with a thread, a reaction and a mention."""
        first = next(iter(self.directory.employees))
        me = self.person_for(first)["id"]
        for number, name, presence in (("202", "Adam Kowalski", "available"), ("203", "Ewa Nowak", "in_call")):
            if number not in self.directory.employees:
                self.directory.put_employee(number, name)
            self.person_for(number)["presence"] = presence
        adam, ewa = self.actor_of["202"], self.actor_of["203"]
        direct = self.create_conversation(adam, {"kind": "direct", "memberActorIds": [me]})
        self.send(adam, direct["id"], {"clientMessageId": "seed-1", "text": "Cześć! Masz chwilę?"})
        self.send(me, direct["id"], {"clientMessageId": "seed-2", "text": "Jasne, dzwonię za 5 minut."})
        group = self.create_conversation(ewa, {"kind": "group", "title": "Zespół sprzedaży",
                                               "memberActorIds": [me, adam]})
        root = self.send(ewa, group["id"], {"clientMessageId": "seed-3", "text": "<@all> spotkanie o 10:00"})
        self.send(adam, group["id"], {"clientMessageId": "seed-4", "text": "Będę.", "threadRootId": root["id"]})
        self.react(me, group["id"], root["id"], "agree", True)
        self.send(ewa, group["id"], {"clientMessageId": "seed-5", "text": "<@%s> przygotujesz ofertę?" % me})

    def clear(self):
        with self.cond:
            self.conversations.clear()
            self.messages.clear()
            self.log.clear()
            self.typing.clear()
            self.trimmed_up_to = self.next_seq - 1
            self.cond.notify_all()

    def _record(self, kind, conversation, message=None, visible=None, extra=None, actor=None):
        entry = {"seq": self.next_seq, "type": kind, "conversationId": conversation["id"],
                 "messageId": message["id"] if message else None,
                 "visible": set(visible if visible is not None else conversation["members"]),
                 "actorId": actor, "extra": extra or {}}
        self.next_seq += 1
        self.log.append(entry)
        self.cond.notify_all()
        return entry

    def _touch_all(self):
        self.cond.notify_all()

    def _conversation(self, actor, conversation_id, member=True):
        conversation = self.conversations.get(conversation_id)
        if conversation is None or (member and actor not in conversation["members"]):
            raise _not_found()
        return conversation

    def _message(self, conversation, message_id):
        message = self.messages.get(message_id)
        if message is None or message["conversationId"] != conversation["id"]:
            raise _not_found("message")
        return message

    def _check_version(self, body, current):
        expected = body.get("expectedVersion")
        if expected is not None and expected != current:
            raise ApiError(409, "COLLABORATION_CONFLICT", "It was changed meanwhile.")

    # -- rendering for one viewer ------------------------------------------------------------------

    def message_json(self, message, viewer):
        out = {k: v for k, v in message.items() if k not in ("reactionsBy", "mentionIds", "readBy")}
        out["author"] = self.actor_json(self.people[message["authorId"]])
        out.pop("authorId", None)
        out["reactions"] = [{"kind": kind, "count": len(by), "mine": viewer in by}
                            for kind, by in message["reactionsBy"].items() if by]
        out["mentions"] = [self.actor_json(self.people[a]) for a in message["mentionIds"] if a in self.people]
        if message.get("deletedAt"):
            out.pop("text", None)
            out["attachments"] = []
        replies = [m for m in self.messages.values() if m.get("threadRootId") == message["id"]]
        if replies:
            out["thread"] = {"replyCount": len(replies), "lastReplyAt": max(r["createdAt"] for r in replies)}
        return out

    def conversation_json(self, conversation, viewer):
        members = conversation["members"]
        read = conversation["reads"].get(viewer, 0)
        visible = [m for m in conversation["order"]
                   if self.messages[m].get("threadRootId") is None or self.messages[m].get("alsoInConversation")]
        unread = sum(1 for m in visible if self.messages[m]["seq"] > read and self.messages[m]["authorId"] != viewer
                     and not self.messages[m].get("deletedAt"))
        out = {"id": conversation["id"], "kind": conversation["kind"], "members": len(members), "unread": unread,
               "notifyLevel": conversation["notify"].get(viewer, "all"), "lastSeq": conversation["seq"],
               "lastReadSeq": read, "role": members.get(viewer, "member"), "spaceId": conversation["spaceId"],
               "updatedAt": conversation["updatedAt"], "version": conversation["version"]}
        out["muted"] = out["notifyLevel"] != "all"
        if conversation.get("title") is not None:
            out["title"] = conversation["title"]
        if conversation["readAt"].get(viewer):
            out["readAt"] = conversation["readAt"][viewer]
        if conversation["kind"] == "direct":
            peer = next((a for a in conversation["everyone"] if a != viewer), None)
            if peer:
                out["peer"] = self.actor_json(self.people[peer])
                out["peerReadSeq"] = conversation["reads"].get(peer, 0)
        if visible:
            last = self.messages[visible[-1]]
            rendered = self.message_json(last, viewer)
            out["lastMessage"] = {"authorName": rendered["author"]["displayName"],
                                  "preview": self.preview_of(last) if not last.get("deletedAt") else "",
                                  "createdAt": last["createdAt"], "deleted": bool(last.get("deletedAt"))}
            if last.get("voice"):
                out["lastMessage"]["voice"] = True
        return out

    def preview_of(self, message):
        """The message's text with its mention tokens as names, as the PBX sends it in a list."""
        def name(match):
            if match.group(1) == "all":
                return "@wszyscy"
            person = self.people.get(match.group(1))
            return "@" + (person["displayName"] if person else "")
        return MENTION.sub(name, message.get("text") or "").strip()

    def conversation_ref(self, conversation, viewer):
        out = {"id": conversation["id"], "kind": conversation["kind"], "title": conversation.get("title"),
               "notifyLevel": conversation["notify"].get(viewer, "all")}
        if conversation["kind"] == "direct":
            peer = next((a for a in conversation["everyone"] if a != viewer), None)
            if peer:
                out["peer"] = self.actor_json(self.people[peer])
        return out

    def event_json(self, entry, viewer):
        out = {"seq": entry["seq"], "type": entry["type"], "conversationId": entry["conversationId"]}
        if entry["actorId"]:
            out["actorId"] = entry["actorId"]
        conversation = self.conversations.get(entry["conversationId"])
        if entry["messageId"] and entry["messageId"] in self.messages:
            out["message"] = self.message_json(self.messages[entry["messageId"]], viewer)
        if conversation and entry["type"].startswith("conversation.") and entry["type"] != "conversation.left":
            if viewer in conversation["members"]:
                out["conversation"] = self.conversation_json(conversation, viewer)
        out.update(entry["extra"])
        return out

    # -- operations (each as one actor) ------------------------------------------------------------

    def create_conversation(self, actor, body, conversation_id=None, space_id=None):
        with self.cond:
            kind = body.get("kind", "direct")
            others = [a for a in body.get("memberActorIds") or [] if a != actor]
            if any(a not in self.people for a in others):
                raise _not_found("person")
            if kind == "direct":
                if len(others) != 1:
                    raise ApiError(400, "COLLABORATION_INVALID", "A direct conversation has one other member.")
                for c in self.conversations.values():
                    if c["kind"] == "direct" and set(c["everyone"]) == {actor, others[0]}:
                        c["members"].setdefault(actor, "member")
                        return self.conversation_json(c, actor)
            elif self.status_of_actor(actor).get("groupCreation") == "administrators":
                raise ApiError(403, "CHAT_GROUP_CREATION_RESTRICTED", "Only administrators create groups.")
            elif len(others) + 1 > self.status_limit(actor, "maxGroupMembers"):
                raise ApiError(400, "CHAT_GROUP_TOO_LARGE", "Too many members.")
            conversation = {"id": conversation_id or str(uuid.uuid4()), "kind": kind, "title": body.get("title") if kind == "group" else None,
                            "members": {actor: "owner" if kind == "group" else "member"},
                            "everyone": [actor] + others, "seq": 0, "version": 1, "order": [],
                            "spaceId": space_id or "space-" + str(uuid.uuid4())[:8], "updatedAt": now_iso(),
                            "reads": {}, "readAt": {}, "notify": {}}
            for other in others:
                conversation["members"][other] = "member"
            self.conversations[conversation["id"]] = conversation
            self._record("conversation.created", conversation, actor=actor)
            return self.conversation_json(conversation, actor)

    def status_of_actor(self, actor):
        number = next((n for n, a in self.actor_of.items() if a == actor), None)
        return self.status.get(number, {})

    def status_limit(self, actor, name):
        number = next((n for n, a in self.actor_of.items() if a == actor), None)
        limits = self.status.get(number, {}).get("limits") or _default_status(None)["limits"]
        return limits.get(name, 50)

    def update_conversation(self, actor, conversation_id, body):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            self._check_version(body, conversation["version"])
            if "title" in body:
                if conversation["kind"] != "group":
                    raise _forbidden("Only a group has a title.")
                conversation["title"] = body["title"]
                conversation["version"] += 1
            if "notifyLevel" in body:
                if body["notifyLevel"] not in ("all", "mentions", "none"):
                    raise ApiError(400, "COLLABORATION_INVALID", "Unknown notify level.")
                conversation["notify"][actor] = body["notifyLevel"]
            conversation["updatedAt"] = now_iso()
            self._record("conversation.updated", conversation, actor=actor)
            return self.conversation_json(conversation, actor)

    def leave(self, actor, conversation_id):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            if conversation["kind"] != "group":
                raise _forbidden("A direct conversation cannot be left.")
            del conversation["members"][actor]
            self._record("conversation.left", conversation, visible={actor}, actor=actor)
            self._record("conversation.updated", conversation, actor=actor)
            return {}

    def set_member(self, actor, conversation_id, member, add):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            if conversation["kind"] != "group" or conversation["members"].get(actor) != "owner":
                raise _forbidden("Only the owner of a group changes its members.")
            if member not in self.people:
                raise _not_found("person")
            if add:
                conversation["members"].setdefault(member, "member")
                if member not in conversation["everyone"]:
                    conversation["everyone"].append(member)
            elif member in conversation["members"]:
                del conversation["members"][member]
                self._record("conversation.left", conversation, visible={member}, actor=actor)
            conversation["version"] += 1
            self._record("conversation.updated", conversation, actor=actor)
            return {}

    def send(self, actor, conversation_id, body):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            client_id = body.get("clientMessageId")
            if not isinstance(client_id, str) or not client_id:
                raise ApiError(400, "COLLABORATION_INVALID", '"clientMessageId" is required.')
            for message_id in conversation["order"]:
                message = self.messages[message_id]
                if message.get("clientMessageId") == client_id and message["authorId"] == actor:
                    return self.message_json(message, actor)
            text = body.get("text")
            if text is not None and len(text.encode("utf-8")) > self.max_message_bytes:
                raise ApiError(413, "CHAT_MESSAGE_TOO_LONG", "The message is too long.")
            if conversation["kind"] == "direct":
                peer = next((a for a in conversation["everyone"] if a != actor), None)
                if peer and self.people[peer].get("state") == "departed":
                    raise _forbidden("The other person has left.")
            root = body.get("threadRootId")
            if root is not None:
                self._message(conversation, root)
            conversation["seq"] += 1
            message = {"id": str(uuid.uuid4()), "conversationId": conversation["id"], "seq": conversation["seq"],
                       "authorId": actor, "createdAt": now_iso(), "clientMessageId": client_id, "version": 1,
                       "attachments": [self._attachment(n) for n in body.get("attachmentNodeIds") or []],
                       "reactionsBy": {}, "mentionIds": []}
            if text is not None:
                message["text"] = text
                message["mentionIds"] = [m for m in MENTION.findall(text) if m != "all"]
            if root is not None:
                message["threadRootId"] = root
                if body.get("alsoInConversation"):
                    message["alsoInConversation"] = True
            if body.get("voice") is not None:
                message["voice"] = body["voice"]
            self.messages[message["id"]] = message
            conversation["order"].append(message["id"])
            conversation["updatedAt"] = message["createdAt"]
            self._record("message.created", conversation, message, actor=actor)
            return self.message_json(message, actor)

    def edit(self, actor, conversation_id, message_id, body):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            message = self._message(conversation, message_id)
            if message["authorId"] != actor:
                raise _forbidden("Only the author edits a message.")
            created = datetime.datetime.fromisoformat(message["createdAt"].replace("Z", "+00:00"))
            if (datetime.datetime.now(datetime.timezone.utc) - created).total_seconds() > self.edit_window:
                raise ApiError(409, "CHAT_EDIT_WINDOW_CLOSED", "The message can no longer be edited.")
            self._check_version(body, message["version"])
            text = body.get("text")
            if not isinstance(text, str):
                raise ApiError(400, "COLLABORATION_INVALID", '"text" is required.')
            if len(text.encode("utf-8")) > self.max_message_bytes:
                raise ApiError(413, "CHAT_MESSAGE_TOO_LONG", "The message is too long.")
            message["text"] = text
            message["mentionIds"] = [m for m in MENTION.findall(text) if m != "all"]
            message["editedAt"] = now_iso()
            message["version"] += 1
            self._record("message.updated", conversation, message, actor=actor)
            return self.message_json(message, actor)

    def delete(self, actor, conversation_id, message_id):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            message = self._message(conversation, message_id)
            if message["authorId"] != actor and conversation["members"].get(actor) != "owner":
                raise _forbidden("Only the author deletes a message.")
            if not message.get("deletedAt"):
                message["deletedAt"] = now_iso()
                message["version"] += 1
                self._record("message.deleted", conversation, message, actor=actor)
            return self.message_json(message, actor)

    def react(self, actor, conversation_id, message_id, kind, add):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            message = self._message(conversation, message_id)
            if kind not in REACTIONS:
                raise ApiError(400, "COLLABORATION_INVALID", "Unknown reaction.")
            by = message["reactionsBy"].setdefault(kind, [])
            if add and actor not in by:
                by.append(actor)
            elif not add and actor in by:
                by.remove(actor)
            self._record("message.updated", conversation, message, actor=actor)
            return self.message_json(message, actor)

    def mark_read(self, actor, conversation_id, body):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            upto = min(int(body.get("uptoSeq", 0)), conversation["seq"])
            if upto > conversation["reads"].get(actor, 0):
                conversation["reads"][actor] = upto
                conversation["readAt"][actor] = now_iso()
                self._record("read.updated", conversation, actor=actor,
                             extra={"readUpTo": upto, "readAt": conversation["readAt"][actor]})
            return {"readAt": conversation["readAt"].get(actor)}

    def start_typing(self, actor, conversation_id, body):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            self.typing.append({"conversationId": conversation["id"], "threadRootId": body.get("threadRootId"),
                                "actorId": actor, "visible": set(conversation["members"]) - {actor}})
            self.cond.notify_all()
            return {}

    def typing_json(self, typing):
        out = {"conversationId": typing["conversationId"], "actor": self.actor_json(self.people[typing["actorId"]]),
               "expiresInMs": 6000}
        if typing["threadRootId"]:
            out["threadRootId"] = typing["threadRootId"]
        return out

    def _attachment(self, node_id):
        """A posted attachment as the shared files know its node; a made-up file when they do not."""
        node = self.files().nodes.get(node_id) if self.files else None
        if node is None or node.get("kind") != "file":
            return {"id": node_id, "name": "file-%s" % node_id, "sizeBytes": 1024,
                    "mime": "application/octet-stream", "hasThumbnail": False}
        return {"id": node_id, "name": node["name"], "sizeBytes": len(node["content"]),
                "mime": node.get("mime", "application/octet-stream"), "hasThumbnail": bool(node.get("hasThumbnail"))}

    def forward(self, actor, body):
        with self.cond:
            source = body.get("source") or {}
            conversation = self._conversation(actor, source.get("conversationId"))
            original = self._message(conversation, source.get("messageId"))
            results = []
            for target in body.get("targets") or []:
                try:
                    copy_body = {"clientMessageId": "%s-%s" % (body.get("clientMessageId"), target),
                                 "text": original.get("text")}
                    message = self.send(actor, target, copy_body)
                    self.messages[message["id"]]["forwardedFrom"] = {
                        "authorName": self.people[original["authorId"]]["displayName"], "sentAt": original["createdAt"]}
                    result = {"conversationId": target, "status": "sent",
                              "message": self.message_json(self.messages[message["id"]], actor)}
                    if body.get("comment"):
                        result["comment"] = self.send(actor, target, {
                            "clientMessageId": "%s-%s-comment" % (body.get("clientMessageId"), target),
                            "text": body["comment"]})
                except ApiError as e:
                    result = {"conversationId": target, "status": "failed", "error": {"code": e.code}}
                results.append(result)
            return {"results": results}

    def page_of_messages(self, actor, conversation_id, query):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            limit = int(query.get("limit", ["50"])[0])
            items = [self.messages[m] for m in conversation["order"]
                     if self.messages[m].get("threadRootId") is None or self.messages[m].get("alsoInConversation")]
            has_newer = False
            if "aroundSeq" in query:
                around = int(query["aroundSeq"][0])
                older = [m for m in items if m["seq"] <= around][-(limit // 2 + 1):]
                newer = [m for m in items if m["seq"] > around]
                has_newer = len(newer) > limit - len(older)
                page = older + newer[:limit - len(older)]
                has_more = len([m for m in items if m["seq"] <= around]) > len(older)
            else:
                if "beforeSeq" in query:
                    before = int(query["beforeSeq"][0])
                    items = [m for m in items if m["seq"] < before]
                page = items[-limit:] if limit > 0 else []
                has_more = len(items) > len(page)
            return {"items": [self.message_json(m, actor) for m in reversed(page)], "hasMore": has_more,
                    "hasNewer": has_newer}

    def thread(self, actor, conversation_id, root_id, query):
        with self.cond:
            conversation = self._conversation(actor, conversation_id)
            root = self._message(conversation, root_id)
            # A link to a reply opens the thread it belongs to.
            if root.get("threadRootId"):
                root = self._message(conversation, root["threadRootId"])
            root_id = root["id"]
            replies = [self.messages[m] for m in conversation["order"] if self.messages[m].get("threadRootId") == root_id]
            if "beforeSeq" in query:
                replies = [m for m in replies if m["seq"] < int(query["beforeSeq"][0])]
            limit = int(query.get("limit", ["50"])[0])
            page = replies[-limit:]
            return {"root": self.message_json(root, actor), "items": [self.message_json(m, actor) for m in reversed(page)],
                    "hasMore": len(replies) > len(page)}

    def list_conversations(self, actor, query):
        with self.cond:
            mine = sorted((c for c in self.conversations.values() if actor in c["members"]),
                          key=lambda c: c["updatedAt"], reverse=True)
            start = int(query.get("cursor", ["0"])[0] or 0)
            page = mine[start:start + 20]
            out = {"items": [self.conversation_json(c, actor) for c in page]}
            if start + 20 < len(mine):
                out["nextCursor"] = str(start + 20)
            return out

    def mentions(self, actor, query):
        with self.cond:
            items = []
            for conversation in self.conversations.values():
                if actor not in conversation["members"]:
                    continue
                read = conversation.get("mentionsRead", {}).get(actor, set())
                for message_id in conversation["order"]:
                    message = self.messages[message_id]
                    if actor in message["mentionIds"] and not message.get("deletedAt"):
                        items.append({"message": self.message_json(message, actor),
                                      "conversation": self.conversation_ref(conversation, actor),
                                      "mentionedAt": message["createdAt"], "read": message_id in read})
            items.sort(key=lambda i: i["mentionedAt"], reverse=True)
            limit = int(query.get("limit", ["30"])[0])
            return {"items": items[:limit], "unread": sum(1 for i in items if not i["read"])}

    def read_mentions(self, actor, body):
        with self.cond:
            ids = body.get("messageIds")
            for conversation in self.conversations.values():
                read = conversation.setdefault("mentionsRead", {}).setdefault(actor, set())
                for message_id in conversation["order"]:
                    if actor in self.messages[message_id]["mentionIds"] and (ids is None or message_id in ids):
                        read.add(message_id)
            return {"unread": self.mentions(actor, {})["unread"]}

    def search(self, actor, query):
        with self.cond:
            text = query.get("q", [""])[0].lower()
            kind = query.get("kind", [None])[0]
            hits = []
            for conversation in self.conversations.values():
                if actor not in conversation["members"]:
                    continue
                if "conversationId" in query and conversation["id"] != query["conversationId"][0]:
                    continue
                for message_id in conversation["order"]:
                    m = self.messages[message_id]
                    if m.get("deletedAt") or ("actorId" in query and m["authorId"] != query["actorId"][0]):
                        continue
                    if "from" in query and _moment(m["createdAt"]) < _moment(query["from"][0]):
                        continue
                    body = m.get("text") or ""
                    if kind != "files" and text and text in body.lower():
                        start = body.lower().index(text)
                        hits.append({"kind": "message", "conversation": self.conversation_ref(conversation, actor),
                                     "messageId": m["id"], "seq": m["seq"], "threadRootId": m.get("threadRootId"),
                                     "inConversation": m.get("threadRootId") is None or bool(m.get("alsoInConversation")),
                                     "author": self.actor_json(self.people[m["authorId"]]), "sentAt": m["createdAt"],
                                     "snippet": body, "highlights": [{"start": start, "end": start + len(text)}]})
                    if kind != "messages":
                        for node in m["attachments"]:
                            if text and text in node["name"].lower():
                                hits.append({"kind": "file", "conversation": self.conversation_ref(conversation, actor),
                                             "messageId": m["id"],
                                             "seq": m["seq"], "author": self.actor_json(self.people[m["authorId"]]),
                                             "sentAt": m["createdAt"], "snippet": node["name"],
                                             "file": {"id": node["id"], "name": node["name"], "sizeBytes": node["sizeBytes"],
                                                      "mime": node["mime"]}})
            # Newest first, a page at a time; the cursor is the offset of the next page.
            hits.sort(key=lambda h: (_moment(h["sentAt"]), h["seq"]), reverse=True)
            start = int(query.get("cursor", ["0"])[0] or 0)
            limit = int(query.get("limit", ["20"])[0])
            out = {"items": hits[start:start + limit]}
            if start + limit < len(hits):
                out["nextCursor"] = str(start + limit)
            return out

    def people_list(self, actor, query):
        with self.cond:
            text = query.get("query", [""])[0].lower()
            items = []
            for person in self.people.values():
                if person["id"] == actor or (text and text not in person["displayName"].lower()):
                    continue
                out = self.actor_json(person) | {"presence": person.get("presence", "unavailable")}
                for key in ("departmentName", "subscriberNumber"):
                    if person.get(key):
                        out[key] = person[key]
                items.append(out)
            return {"items": items}

    def sync(self, actor, query):
        with self.cond:
            after = int(query.get("after", ["0"])[0])
            limit = int(query.get("limit", ["200"])[0])
            # Before the kept log, or past its end (a client of a PBX that lost its log): start again.
            if after < self.trimmed_up_to or after > self.next_seq - 1:
                return {"items": [], "lastSeq": self.next_seq - 1, "resetRequired": True}
            entries = [e for e in self.log if e["seq"] > after]
            page = entries[:limit]
            last = page[-1]["seq"] if len(entries) > limit else self.next_seq - 1
            return {"items": [self.event_json(e, actor) for e in page if actor in e["visible"]], "lastSeq": last,
                    "resetRequired": False}

    def trim(self, up_to):
        with self.cond:
            self.trimmed_up_to = max(self.trimmed_up_to, int(up_to))
            self.log = [e for e in self.log if e["seq"] > self.trimmed_up_to]


# -- HTTP --------------------------------------------------------------------------------------------

def _segments(path):
    return [urllib.parse.unquote(s) for s in path.split("/")]


def handles(path):
    return path == "/api/v1/mobile/collaboration" or path.startswith("/api/v1/mobile/chat/")


def _json_body(request):
    body = request.json_body()
    if body is None:
        return {}
    if not isinstance(body, dict):
        raise ApiError(400, "COLLABORATION_INVALID", "The body must be a JSON object.")
    return body


def _body_of(request, path):
    """The JSON body of a request; leaving, members and reactions take no body and refuse one (an empty
    JSON object is a body too)."""
    s = _segments(path)[5:]
    n = len(s)
    if s[:1] == ["conversations"] and ((n == 3 and s[2] == "leave") or (n == 4 and s[2] == "members")
                                       or (n == 6 and s[2] == "messages" and s[4] == "reactions")):
        if request.raw_body:
            raise ApiError(400, "COLLABORATION_INVALID", "This request takes no body.")
        return {}
    return _json_body(request) if request.command in ("POST", "PUT", "PATCH") else {}


def _actor_of_request(request):
    header = request.headers.get("authorization", "")
    if not header.startswith("Bearer ") or not header[7:].strip():
        raise ApiError(401, "MOBILE_UNAUTHORIZED", "Sign-in is required.")
    device = request.directory.device_of(header[7:].strip())
    return device["number"]


def route(world, number, method, path, query, body):
    """Answers one chat request of the employee: (status, JSON)."""
    if path == "/api/v1/mobile/collaboration" and method == "GET":
        return 200, world.status_of(number)
    status = world.status_of(number)
    if not status.get("chatEnabled"):
        raise ApiError(403, "COLLABORATION_DISABLED", "Chat is switched off.")
    actor = world.person_for(number)["id"]
    s = _segments(path)[5:]  # after "", "api", "v1", "mobile", "chat"
    n = len(s)
    if s[:1] == ["conversations"]:
        if n == 1 and method == "GET":
            return 200, world.list_conversations(actor, query)
        if n == 1 and method == "POST":
            return 200, world.create_conversation(actor, body)
        cid = s[1]
        if n == 2 and method == "GET":
            with world.cond:
                return 200, world.conversation_json(world._conversation(actor, cid), actor)
        if n == 2 and method == "PATCH":
            return 200, world.update_conversation(actor, cid, body)
        if n == 3 and s[2] == "leave" and method == "POST":
            return 200, world.leave(actor, cid)
        if n == 3 and s[2] == "members" and method == "GET":
            with world.cond:
                c = world._conversation(actor, cid)
                return 200, {"items": [world.actor_json(world.people[a]) | {"role": r} for a, r in c["members"].items()]}
        if n == 4 and s[2] == "members" and method in ("PUT", "DELETE"):
            return 200, world.set_member(actor, cid, s[3], method == "PUT")
        if n == 3 and s[2] == "messages" and method == "GET":
            return 200, world.page_of_messages(actor, cid, query)
        if n == 3 and s[2] == "messages" and method == "POST":
            return 200, world.send(actor, cid, body)
        if n == 5 and s[2] == "messages" and s[4] == "thread" and method == "GET":
            return 200, world.thread(actor, cid, s[3], query)
        if n == 4 and s[2] == "messages" and method == "PATCH":
            return 200, world.edit(actor, cid, s[3], body)
        if n == 4 and s[2] == "messages" and method == "DELETE":
            return 200, world.delete(actor, cid, s[3])
        if n == 6 and s[2] == "messages" and s[4] == "reactions" and method in ("PUT", "DELETE"):
            return 200, world.react(actor, cid, s[3], s[5], method == "PUT")
        if n == 3 and s[2] == "read" and method == "POST":
            return 200, world.mark_read(actor, cid, body)
        if n == 3 and s[2] == "typing" and method == "POST":
            return 200, world.start_typing(actor, cid, body)
    simple = {
        ("POST", "forward"): lambda: world.forward(actor, body),
        ("GET", "search"): lambda: world.search(actor, query),
        ("GET", "mentions"): lambda: world.mentions(actor, query),
        ("POST", "mentions/read"): lambda: world.read_mentions(actor, body),
        ("GET", "people"): lambda: world.people_list(actor, query),
        ("PUT", "push"): lambda: world.push.__setitem__(actor, body) or {},
        ("GET", "sync"): lambda: world.sync(actor, query),
    }
    handler = simple.get((method, "/".join(s)))
    if handler is not None:
        return 200, handler()
    raise ApiError(404, "NOT_FOUND", "No such API path: " + path)


def dispatch(request, path, raw_query):
    """An API request under the chat paths: the event stream streams, the rest answer JSON."""
    world = request.simulator.chat
    query = urllib.parse.parse_qs(raw_query, keep_blank_values=True)
    if path == "/api/v1/mobile/chat/events" and request.command == "GET":
        try:
            number = _actor_of_request(request)
            if not world.status_of(number).get("chatEnabled"):
                raise ApiError(403, "COLLABORATION_DISABLED", "Chat is switched off.")
        except ApiError as e:
            return request.send_error_body(e.status, e.code, e.message)
        return _stream(request, world, number)
    return request._answer(lambda: route(world, _actor_of_request(request), request.command, path, query,
                                         _body_of(request, path)))


def _stream(request, world, number):
    settings = dict(world.stream)
    if settings.get("errorStatus"):
        return request.send_error_body(int(settings["errorStatus"]), settings.get("errorCode", "SIM_STREAM_ERROR"),
                                       "The stream was refused.")
    actor = world.person_for(number)["id"]
    end = {"LF": "\n", "CR": "\r", "CRLF": "\r\n"}[settings.get("lineEnd", "LF")]
    keep_alive = max(int(settings.get("keepAliveMs", 15000)), 10) / 1000.0
    frames_left = settings.get("endAfterFrames")
    request.send_response(200)
    request.send_header("Content-Type", "text/event-stream; charset=utf-8")
    request.send_header("Cache-Control", "no-cache")
    request.send_header("Connection", "close")
    request.end_headers()
    request.close_connection = True
    def write(text):
        request.wfile.write(text.replace("\n", end).encode("utf-8"))
        request.wfile.flush()

    if settings.get("endlessLineMiB"):
        piece = b"x" * 16384
        try:
            request.wfile.write(b"data: ")
            for _ in range(int(settings["endlessLineMiB"]) * 64):
                request.wfile.write(piece)
            request.wfile.flush()
        except OSError:
            return
        settings["silent"] = True
    if settings.get("silent"):
        # Says nothing until the client goes away.
        while True:
            readable, _, _ = select.select([request.connection], [], [], 0.5)
            try:
                if readable and not request.connection.recv(1):
                    return
            except OSError:
                return

    try:
        if settings.get("malformed"):
            write("data: {not json\nbogus line without colon\n\n")
        last_event = request.headers.get("last-event-id")
        with world.cond:
            position = int(last_event) if last_event and last_event.isdigit() else world.next_seq - 1
            # A client past the log's end read a log this PBX no longer has: the changes from now on.
            position = min(position, world.next_seq - 1)
            typing_index = len(world.typing)
            broadcast_index = len(world.broadcast)
        sent = 0
        while frames_left is None or sent < frames_left:
            with world.cond:
                pending = [e for e in world.log if e["seq"] > position]
                typings = world.typing[typing_index:]
                if not pending and not typings and len(world.broadcast) == broadcast_index:
                    world.cond.wait(keep_alive)
                    pending = [e for e in world.log if e["seq"] > position]
                    typings = world.typing[typing_index:]
                broadcasts = world.broadcast[broadcast_index:]
                broadcast_index += len(broadcasts)
                frames = []
                for entry in pending:
                    position = entry["seq"]
                    if actor in entry["visible"]:
                        frames.append("id: %d\nevent: %s\ndata: %s\n\n" % (
                            entry["seq"], entry["type"], json.dumps(world.event_json(entry, actor), ensure_ascii=False)))
                typing_index += len(typings)
                for typing in typings:
                    if actor in typing["visible"]:
                        frames.append("event: typing\ndata: %s\n\n" % json.dumps(world.typing_json(typing), ensure_ascii=False))
                for event, data in broadcasts:
                    frames.append("event: %s\ndata: %s\n\n" % (event, data))
            if not frames:
                frames = [": keep-alive\n\n"]
            for frame in frames:
                if frames_left is not None and sent >= frames_left:
                    break
                write(frame)
                sent += 1
    except OSError:
        pass


def control(request, method, path, query):
    """The chat's part of the control API: (status, JSON)."""
    sim = request.simulator
    world = sim.chat
    body = request.json_body() or {}
    if (method, path) == ("GET", "/_sim/chat/state"):
        with world.cond:
            return 200, {"people": list(world.actor_json(p) | {"presence": p.get("presence")} for p in world.people.values()),
                         "actors": dict(world.actor_of),
                         "conversations": [{"id": c["id"], "kind": c["kind"], "title": c.get("title"),
                                            "members": c["members"], "seq": c["seq"]} for c in world.conversations.values()],
                         "lastSeq": world.next_seq - 1, "stream": world.stream, "push": world.push}
    if (method, path) == ("POST", "/_sim/chat/clear"):
        world.clear()
        return 200, {}
    if (method, path) == ("POST", "/_sim/chat/status"):
        return 200, world.set_status(body)
    if (method, path) == ("POST", "/_sim/chat/people"):
        return 200, world.put_person(body)
    if (method, path) == ("POST", "/_sim/chat/act"):
        number = str(body.get("number"))
        sub = body.get("path", "")
        query_text = body.get("query") or ""
        if isinstance(query_text, dict):
            query_text = urllib.parse.urlencode(query_text, doseq=True)
        return route(world, number, str(body.get("method", "GET")).upper(), "/api/v1/mobile" + sub,
                     urllib.parse.parse_qs(query_text), body.get("body") or {})
    if (method, path) == ("POST", "/_sim/chat/conversation"):
        actor = world.person_for(str(body.get("number")))["id"]
        return 200, world.create_conversation(actor, body, body.get("id"), body.get("spaceId"))
    if (method, path) == ("POST", "/_sim/chat/burst"):
        actor = world.person_for(str(body.get("number")))["id"]
        with world.cond:
            for i in range(int(body.get("count", 1))):
                world.send(actor, body.get("conversationId"), {"clientMessageId": str(uuid.uuid4()),
                                                               "text": "%s %d" % (body.get("text", "message"), i)})
            return 200, {"lastSeq": world.next_seq - 1}
    if (method, path) == ("POST", "/_sim/chat/say"):
        actor = world.person_for(str(body.get("number")))["id"]
        other = world.person_for(str(body.get("to")))["id"]
        text = body.get("text")
        if not isinstance(text, str) or not text:
            raise ApiError(400, "SIM_BAD_REQUEST", '"text" is required.')
        with world.cond:
            conversation = world.create_conversation(actor, {"kind": "direct", "memberActorIds": [other]})
            return 200, world.send(actor, conversation["id"], {"clientMessageId": str(uuid.uuid4()), "text": text})
    if (method, path) == ("POST", "/_sim/chat/trim"):
        world.trim(body.get("upTo", world.next_seq - 1))
        return 200, {}
    if (method, path) == ("POST", "/_sim/chat/stream"):
        with world.cond:
            world.stream = {"keepAliveMs": 15000} | body
        return 200, world.stream
    if (method, path) == ("POST", "/_sim/chat/limits"):
        if "maxMessageBytes" in body:
            world.max_message_bytes = int(body["maxMessageBytes"])
        if "editWindowSeconds" in body:
            world.edit_window = float(body["editWindowSeconds"])
        return 200, {}
    if (method, path) == ("POST", "/_sim/authority-http"):
        return 200, {"port": start_authority_listener(sim)}
    raise ApiError(404, "SIM_NOT_FOUND", "No control route %s %s" % (method, path))


def start_authority_listener(sim):
    """A plain-HTTP listener that serves only the authority file, on a free port of the same host."""
    import http.server
    with sim.lock:
        if getattr(sim, "authority_http", None) is not None:
            return sim.authority_http.server_address[1]
        pem = sim.ca_pem.encode("ascii")

        class AuthorityOnly(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if urllib.parse.urlsplit(self.path).path == "/velloquin-ca.crt":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/x-pem-file")
                    self.send_header("Content-Length", str(len(pem)))
                    self.end_headers()
                    self.wfile.write(pem)
                else:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()

        host = urllib.parse.urlsplit(sim.api_url).hostname
        server = http.server.ThreadingHTTPServer((host, 0), AuthorityOnly)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        sim.authority_http = server
        return server.server_address[1]
