// Bit-banging masters for the serial EEPROM tests: the line sequences of the chips' datasheets,
// driven through whatever lines a test wires up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Two-wire master. drive sets SCL and SDA together; sense reads SDA as the chip leaves it.
struct i2c_master {
    std::function<void(int scl, int sda)> drive;
    std::function<int()> sense;

    void start() // from idle or after an acknowledge clock: SDA falls while SCL is high
    {
        drive(0, 1);
        drive(1, 1);
        drive(1, 0);
        drive(0, 0);
    }
    void stop()
    {
        drive(0, 0);
        drive(1, 0);
        drive(1, 1);
    }
    // Clocks out one byte MSB first; returns 1 when the chip acknowledged in the ninth clock.
    int write_byte(std::uint8_t value)
    {
        for (int bit = 7; bit >= 0; --bit) {
            const int level = (value >> bit) & 1;
            drive(0, level);
            drive(1, level);
            drive(0, level);
        }
        drive(0, 1);
        drive(1, 1);
        const int ack = sense() == 0;
        drive(0, 1);
        return ack;
    }
    // Clocks in one byte; the master acknowledges (SDA low in the ninth clock) unless last.
    std::uint8_t read_byte(bool last)
    {
        std::uint8_t value = 0;
        for (int bit = 7; bit >= 0; --bit) {
            drive(0, 1);
            drive(1, 1);
            value = static_cast<std::uint8_t>(value << 1 | sense());
            drive(0, 1);
        }
        const int level = last ? 1 : 0;
        drive(0, level);
        drive(1, level);
        drive(0, level);
        return value;
    }
    // Sends the bytes after a START; returns the number acknowledged.
    int send(const std::vector<std::uint8_t> &bytes)
    {
        start();
        int acks = 0;
        for (std::uint8_t b : bytes)
            acks += write_byte(b);
        return acks;
    }
};

// Clocked master for SPI and microwire: clock(data) raises the clock with the data bit set
// and lowers it again; out() reads the chip's data line after the rising edge.
struct clocked_master {
    std::function<void(int clk, int data)> drive;
    std::function<int()> out;

    void bits(std::uint32_t value, int count)
    {
        for (int bit = count - 1; bit >= 0; --bit) {
            const int level = (value >> bit) & 1;
            drive(0, level);
            drive(1, level);
        }
        drive(0, 0);
    }
    std::uint32_t read(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            drive(0, 0);
            drive(1, 0);
            value = value << 1 | static_cast<std::uint32_t>(out());
        }
        drive(0, 0);
        return value;
    }
};
