// Sets of software pixel-shader interpreters: one interpreter per thread that
// runs a shader program, either one alone or a set of 17 when the work may be
// spread over worker threads.
//
// Each interpreter lives in a raw block with its register area in front:
// 16 bytes per register plus one spare, then the interpreter object. The
// block is 16-byte aligned and the register area is a multiple of 16, so the
// interpreter object (declared alignas(16)) and its data are 16-byte aligned
// as its vector code needs.
//
// The interpreter type is the pixel-shader subsystem's; these templates ask
// of it:
//   Interpreter(const Program*, const Description*, const Parameters*)
//   static int registerCount(const Description*)
//   void* m_allocation;                       the block, for freeing it
//   Interpreter* m_interpreters[kShaderInterpreterSetSize];
//   const OperationTable* m_operationTable;   its operation table
//   const OperationTable* m_savedOperationTable;  own table while it runs on
//                                             the base table, else null
//   static const OperationTable* s_baseOperationTable;  null until the first
//                                             creation
#pragma once

#include <cstddef>
#include <new>

// The interpreters of a set: the head and 16 more.
inline constexpr int kShaderInterpreterSetSize = 17;
inline constexpr size_t kShaderInterpreterAlignment = 16;

// The bytes of the register area in front of an interpreter.
constexpr size_t shaderRegisterAreaSize(int registerCount)
{
    return kShaderInterpreterAlignment * (static_cast<size_t>(registerCount < 0 ? 0 : registerCount) + 1);
}

// The bytes of one interpreter's block for the register count.
template <class Interpreter>
constexpr size_t shaderInterpreterBlockSize(int registerCount)
{
    return shaderRegisterAreaSize(registerCount) + sizeof(Interpreter);
}

template <class Interpreter>
Interpreter* placeShaderInterpreter(size_t registerArea, const auto* program, const auto* description,
                                    const auto* parameters)
{
    static_assert(alignof(Interpreter) >= kShaderInterpreterAlignment, "the interpreter's data is 16-byte aligned");
    void* block = ::operator new(registerArea + sizeof(Interpreter), std::align_val_t{kShaderInterpreterAlignment});
    Interpreter* interpreter;
    try {
        interpreter = new (static_cast<char*>(block) + registerArea) Interpreter(program, description, parameters);
    } catch (...) {
        ::operator delete(block, std::align_val_t{kShaderInterpreterAlignment});
        throw;
    }
    interpreter->m_allocation = block;
    return interpreter;
}

template <class Interpreter>
void freeShaderInterpreter(Interpreter* interpreter)
{
    void* block = interpreter->m_allocation;
    interpreter->~Interpreter();
    ::operator delete(block, std::align_val_t{kShaderInterpreterAlignment});
}

template <class Interpreter>
void destroyShaderInterpreters(Interpreter* head);

// Makes the interpreters of a program (17 with several, else 1) and answers
// the head, whose m_interpreters lists the set (entry 0 is the head itself;
// unused entries are null). The first creation of the process also records
// the base operation table, from a throw-away interpreter. When a block or
// an interpreter cannot be made (an exception or an out-of-memory abort
// unwinding), the interpreters made so far are taken apart before the
// failure goes on.
template <class Interpreter, class Program, class Description, class Parameters>
Interpreter* createShaderInterpreters(const Program* program, const Description* description,
                                      const Parameters* parameters, bool several)
{
    const size_t registerArea = shaderRegisterAreaSize(Interpreter::registerCount(description));
    const int count = several ? kShaderInterpreterSetSize : 1;
    Interpreter* head = nullptr;
    try {
        for (int i = 0; i < count; ++i) {
            if (!Interpreter::s_baseOperationTable) {
                Interpreter* probe =
                    placeShaderInterpreter<Interpreter>(registerArea, program, description, parameters);
                Interpreter::s_baseOperationTable = probe->m_operationTable;
                freeShaderInterpreter(probe);
            }
            Interpreter* interpreter =
                placeShaderInterpreter<Interpreter>(registerArea, program, description, parameters);
            if (!head) {
                head = interpreter;
                for (Interpreter*& entry : head->m_interpreters)
                    entry = nullptr;
            }
            head->m_interpreters[i] = interpreter;
        }
    } catch (...) {
        // The head lists every interpreter made so far.
        destroyShaderInterpreters(head);
        throw;
    }
    return head;
}

// Takes a set apart: entries 16 down to 1, then the head. An interpreter
// that runs on the base operation table gets its own table back before its
// destructor runs.
template <class Interpreter>
void destroyShaderInterpreters(Interpreter* head)
{
    if (!head)
        return;
    for (int i = kShaderInterpreterSetSize - 1; i >= 0; --i) {
        Interpreter* interpreter = head->m_interpreters[i];
        if (!interpreter)
            continue;
        if (interpreter->m_savedOperationTable)
            interpreter->m_operationTable = interpreter->m_savedOperationTable;
        freeShaderInterpreter(interpreter);
    }
}
