// The linter's rules for the page's script (page.js): a browser script that
// reads its map from the page and has no imports.
export default [
  {
    files: ['page.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: {
        document: 'readonly', window: 'readonly', setTimeout: 'readonly',
        clearTimeout: 'readonly', performance: 'readonly', getComputedStyle: 'readonly',
      },
    },
    rules: {
      'no-undef': 'error',
      'no-unused-vars': 'error',
      'no-redeclare': 'error',
      'no-shadow': 'error',
      'no-var': 'error',
      'prefer-const': 'error',
      'eqeqeq': 'error',
      'no-implicit-globals': 'error',
      'no-use-before-define': ['error', {functions: false}],
      'no-dupe-keys': 'error',
      'no-unreachable': 'error',
      'no-constant-condition': 'error',
      'no-fallthrough': 'error',
      'strict': ['error', 'global'],
    },
  },
];
