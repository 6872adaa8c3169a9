#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <arpa/inet.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// libmodbus's master, the independent peer for the simulator: on the link's pty end, or on a TCP
// connection to the gateway. Raw exchanges show the bytes exactly as the simulator put them on the
// wire.
class LibModbusMaster
{
public:
    static constexpr int AnswerTimeoutMs = 5000;

    LibModbusMaster() = default;
    LibModbusMaster(const LibModbusMaster &) = delete;
    LibModbusMaster &operator=(const LibModbusMaster &) = delete;
    ~LibModbusMaster()
    {
        if (m_context)
            modbus_free(m_context);
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    bool openSerial(const QString &device)
    {
        m_context = modbus_new_rtu(device.toLocal8Bit().constData(), 19200, 'N', 8, 1);
        if (!m_context || modbus_connect(m_context) < 0)
            return false;
        m_descriptor = modbus_get_socket(m_context);
        setup();
        return true;
    }

    // RTU frames on a plain TCP stream, as the gateway takes them.
    bool openTcp(quint16 port)
    {
        m_descriptor = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0)
            return false;
        m_context = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);
        modbus_set_socket(m_context, m_descriptor);
        setup();
        return true;
    }

    modbus_t *context() const { return m_context; }

    // The registers as the wire carries them, high byte first; empty on failure (errno tells why).
    QByteArray read(int address, int count)
    {
        std::vector<uint16_t> registers(static_cast<size_t>(count));
        if (modbus_read_registers(m_context, address, count, registers.data()) != count)
            return {};
        QByteArray bytes;
        for (uint16_t r : registers) {
            bytes.append(char(r >> 8));
            bytes.append(char(r & 0xFF));
        }
        return bytes;
    }

    // A 32-bit value: two registers, low word first.
    bool value(int address, uint32_t &value)
    {
        uint16_t registers[2];
        if (modbus_read_registers(m_context, address, 2, registers) != 2)
            return false;
        value = uint32_t(registers[0]) | uint32_t(registers[1]) << 16;
        return true;
    }
    uint32_t value(int address)
    {
        uint32_t v = 0xDEADBEEF;
        value(address, v);
        return v;
    }
    bool write(int address, uint32_t value)
    {
        const uint16_t registers[2] = {uint16_t(value), uint16_t(value >> 16)};
        return modbus_write_registers(m_context, address, 2, registers) == 2;
    }

    // Sends slave, function and data; libmodbus adds the CRC.
    void send(const QByteArray &request)
    {
        modbus_send_raw_request(m_context, reinterpret_cast<const uint8_t *>(request.constData()),
                                int(request.size()));
    }
    // Up to count bytes, as many as arrive before the time-out.
    QByteArray receive(int count, int timeoutMs = AnswerTimeoutMs)
    {
        QByteArray bytes;
        QDeadlineTimer deadline(timeoutMs);
        while (bytes.size() < count && !deadline.hasExpired()) {
            pollfd fd{m_descriptor, POLLIN, 0};
            if (poll(&fd, 1, int(deadline.remainingTime())) <= 0)
                continue;
            char chunk[512];
            const ssize_t got =
                ::read(m_descriptor, chunk, size_t(qMin<qsizetype>(count - bytes.size(), 512)));
            if (got <= 0)
                break;
            bytes.append(chunk, got);
        }
        return bytes;
    }
    QByteArray exchange(const QByteArray &request, int count)
    {
        send(request);
        return receive(count);
    }
    // The gateway closed the connection.
    bool waitForClose()
    {
        pollfd fd{m_descriptor, POLLIN, 0};
        char byte;
        return poll(&fd, 1, AnswerTimeoutMs) == 1 && ::read(m_descriptor, &byte, 1) == 0;
    }

private:
    void setup()
    {
        modbus_set_slave(m_context, 1);
        modbus_set_response_timeout(m_context, AnswerTimeoutMs / 1000, 0);
    }

    modbus_t *m_context = nullptr;
    int m_descriptor = -1;
};
