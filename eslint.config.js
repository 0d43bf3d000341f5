import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

// Console subsystems: each folder's index.ts is its public face.
const SUBSYSTEMS = ['orders', 'finance', 'catalog', 'system', 'accounts', 'pages/login'];

/** Imports of a subsystem (any module of it, by alias or by a relative path). */
const subsystemImport = (names) => `^(@/|(\\.\\./)+)(${names.join('|')})(/|$)`;
/** Imports past a subsystem's index.ts. */
const deepImport = (names) => `^(@/|(\\.\\./)+)(${names.join('|')})/(?!index$).+`;

const boundaries = [
  {
    files: ['client/core/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: subsystemImport([...SUBSYSTEMS, 'screens', 'App']),
              message: 'The core serves every subsystem and imports none of them.',
            },
          ],
        },
      ],
    },
  },
  ...SUBSYSTEMS.map((name) => ({
    files: [`client/${name}/**/*.{ts,tsx}`],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: deepImport(SUBSYSTEMS.filter((other) => other !== name)),
              message: 'Another subsystem is imported only through its index.ts.',
            },
          ],
        },
      ],
    },
  })),
];

export default tseslint.config(
  { ignores: ['build/**', 'build-*/**', 'node_modules/**', 'client/dist/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-explicit-any': 'error',
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
    },
  },
  ...boundaries,
  {
    // Node scripts that generate test vectors.
    files: ['**/*.mjs'],
    languageOptions: {
      globals: { Buffer: 'readonly', process: 'readonly', console: 'readonly', URL: 'readonly' },
    },
  },
);
