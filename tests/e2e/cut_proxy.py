"""A TCP relay on loopback in front of a server, whose network can be cut: a cut resets
every connection through it, as a network that went away, and refuses new ones until it
is mended. It runs in a thread of its own, so that browsers and clients of other threads
can use it."""
import asyncio
import threading


class CutProxy:
    def __init__(self, server_port):
        self.server_port = server_port
        self.to_client = 0  # bytes passed from the server to the clients
        self.connections = 0  # connections passed on to the server
        self._down = False
        self._pairs = set()
        self._loop = asyncio.new_event_loop()
        self._thread = threading.Thread(target=self._loop.run_forever, daemon=True)
        self._thread.start()
        self.port = self._call(self._listen())

    def _call(self, coroutine):
        return asyncio.run_coroutine_threadsafe(coroutine, self._loop).result()

    async def _listen(self):
        self._server = await asyncio.start_server(self._relay, "127.0.0.1", 0)
        return self._server.sockets[0].getsockname()[1]

    async def _relay(self, client_in, client_out):
        if self._down:
            client_out.transport.abort()
            return
        try:
            server_in, server_out = await asyncio.open_connection("127.0.0.1", self.server_port)
        except OSError:
            client_out.transport.abort()
            return
        self.connections += 1
        pair = (client_out, server_out)
        self._pairs.add(pair)

        async def pipe(source, sink, counted):
            try:
                while data := await source.read(65536):
                    if counted:
                        self.to_client += len(data)
                    sink.write(data)
                    await sink.drain()
            except (ConnectionError, asyncio.CancelledError):
                pass
            finally:
                sink.close()

        try:
            await asyncio.gather(pipe(client_in, server_out, False),
                                 pipe(server_in, client_out, True))
        finally:
            self._pairs.discard(pair)

    async def _cut(self):
        self._down = True
        for pair in list(self._pairs):
            for writer in pair:
                writer.transport.abort()
        self._pairs.clear()

    async def _mend(self):
        self._down = False

    def cut(self):
        self._call(self._cut())

    def mend(self):
        self._call(self._mend())

    async def _close(self):
        await self._cut()
        self._server.close()
        relays = [task for task in asyncio.all_tasks() if task is not asyncio.current_task()]
        for task in relays:
            task.cancel()
        await asyncio.gather(*relays, return_exceptions=True)

    def close(self):
        self._call(self._close())
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join()
